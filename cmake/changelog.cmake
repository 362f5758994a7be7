# The newest entry of debian/changelog: its version, which must be the
# project's, and its date as seconds since 1970 (LXV_CHANGELOG_EPOCH), the
# date the manual pages carry, so that the same source always makes the
# same pages (dpkg-buildpackage sets SOURCE_DATE_EPOCH to the same date).
set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^lexivore-kit \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog does not begin with an entry for "
                      "version ${PROJECT_VERSION}: ${newest}")
endif()
# The entry's trailer: " -- NAME <ADDRESS>  Tue, 22 Dec 2026 05:30:00 +0000".
file(STRINGS ${changelog} trailers REGEX "^ -- " LIMIT_COUNT 1)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT trailers MATCHES
   ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  message(FATAL_ERROR "debian/changelog: no date in the trailer: ${trailers}")
endif()
# Two-digit fields are read with a leading 1 and less 100, so that a
# leading zero never counts.
set(day ${CMAKE_MATCH_1})
set(month_name ${CMAKE_MATCH_2})
set(year ${CMAKE_MATCH_3})
math(EXPR seconds "(1${CMAKE_MATCH_4} - 100) * 3600 + (1${CMAKE_MATCH_5} - 100) * 60 + (1${CMAKE_MATCH_6} - 100)")
math(EXPR zone "(1${CMAKE_MATCH_8} - 100) * 3600 + (1${CMAKE_MATCH_9} - 100) * 60")
if(CMAKE_MATCH_7 STREQUAL "-")
  math(EXPR zone "0 - ${zone}")
endif()
string(REGEX REPLACE "^0" "" day ${day})
list(FIND month_names ${month_name} month)
math(EXPR month "${month} + 1")
# Days since 1970-01-01 of the civil date (years from March, so that the
# leap day comes last).
if(month LESS_EQUAL 2)
  math(EXPR year "${year} - 1")
  math(EXPR month_from_march "${month} + 9")
else()
  math(EXPR month_from_march "${month} - 3")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
math(EXPR LXV_CHANGELOG_EPOCH "${days} * 86400 + ${seconds} - ${zone}")
