# The Debian package lexivore-kit, made by CPack from the install rules:
#   cmake --preset package && cmake --build --preset package --target package
# writes build/package/lexivore-kit_<version>_<architecture>.deb. Its
# dependencies are found by dpkg-shlibdeps from the programs' libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lexivore-kit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lexivore kit developers <lexivore-kit@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "support kit of the Lexivore 3.0 spelling checker
The programs that come with the Lexivore 3.0 spelling checker, for a POSIX
host: update carries the words of an older-format user dictionary into the
current user dictionaries, install copies the distribution onto a hard
drive or floppy in a dialogue, and lxvdict lists, checks and builds
dictionary files and serves editors through the ispell pipe. The front
command lexivore runs them all; DOS drive letters map to host directories
through the environment.
.
English main dictionaries (en_US from wamerican, en_GB from wbritish) are
found by name by lxvdict and by the Enchant provider lexivore, which lets
the programs that spell-check through Enchant use them and the user's own
Lexivore dictionaries, and store the words they add there.")

include(CPack)
