;;; emacs_pipe_test.el --- GNU Emacs checks text through lxvdict's pipe  -*- lexical-binding: t; -*-

;; Run by emacs_pipe_test.sh:
;;   emacs --batch -Q -l emacs_pipe_test.el -f ert-run-tests-batch-and-exit
;; with HOME and LXV_TEST_DIR empty directories, lxvdict on the PATH and
;; LXV_INIT naming a file that holds a README's Emacs init snippet, which
;; the tests load as a user's init file would. ispell and flyspell speak to
;; the real program as they speak to any ispell: the same command lines,
;; the same commands, the README's set-up.

(require 'ert)
(require 'ispell)
(require 'flyspell)
(require 'cl-lib)
(require 'tex-mode)

(defvar lxv-program "lxvdict" "Found on the PATH, as the snippet finds it.")
(defvar lxv-init (getenv "LXV_INIT"))
(defvar lxv-top (file-name-as-directory (getenv "LXV_TEST_DIR")))
(defvar lxv-dir nil "The directory of the current test.")
(defvar lxv-el (or load-file-name buffer-file-name) "This file.")

(defconst lxv-main-words
  '("a" "the" "quick" "brown" "fox" "jumps" "over" "lazy" "dog" "cat"
    "sat" "on" "mat" "is" "coin" "café" "naïve" "self" "awareness" "dvorak"
    "see" "figure" "and" "text" "in" "bold" "italic" "with" "caption"
    "here" "document" "section" "of"))

(defconst lxv-text
  "The quick brwon fox jumps over the lazy dgo.
Teh cat sat on the mat, a naïve café.
A zorkmid is a coin.
")

(defun lxv-run (&rest args)
  "Run lxvdict with ARGS in the test directory; its output, or an error."
  (with-temp-buffer
    (let* ((default-directory lxv-dir)
           (status (apply #'call-process lxv-program nil t nil args)))
      (unless (eq status 0)
        (error "lxvdict %S failed (%s): %s" args status (buffer-string)))
      (buffer-string))))

(defun lxv-readme-snippet ()
  "The Emacs set-up of the README, as a form."
  (with-temp-buffer
    (insert-file-contents lxv-init)
    (goto-char (point-min))
    (search-forward "(setq ispell-program-name")
    (goto-char (match-beginning 0))
    (read (current-buffer))))

(defun lxv-localise (form main)
  "FORM, the README's set-up, with MAIN in it: the path after \"-d\"
replaced."
  (let ((args (cdr form)) result)
    (while args
      (let ((var (pop args)) (val (pop args)))
        (push var result)
        (push (cond ((eq var 'ispell-local-dictionary-alist)
                     (let ((alist (copy-tree (cadr val))))
                       (dolist (entry alist)
                         (let ((d (member "-d" (nth 5 entry))))
                           (when d (setcar (cdr d) main))))
                       (list 'quote alist)))
                    (t val))
              result)))
    (cons 'setq (nreverse result))))

(defun lxv-setup (&rest words)
  "A fresh directory with a main dictionary (of WORDS, else the usual
ones) and ispell set up as the README says, pointed at it."
  (ispell-kill-ispell t)
  (setq lxv-dir (file-name-as-directory (make-temp-file lxv-top t)))
  (with-temp-file (expand-file-name "main.txt" lxv-dir)
    (insert (mapconcat #'identity (or words lxv-main-words) "\n") "\n"))
  (lxv-run "build" "main.txt" "VORNE.DCT")
  (lxv-configure lxv-dir))

(defun lxv-configure (dir)
  "ispell set up as the README says, pointed at the dictionaries of DIR."
  (setq lxv-dir dir)
  (eval (lxv-localise (lxv-readme-snippet)
                      (expand-file-name "VORNE.DCT" lxv-dir))
        t)
  (setq ispell-personal-dictionary (expand-file-name "VORNE1.USR" lxv-dir)
        ispell-silently-savep t
        ;; On a text terminal ispell "highlights" by deleting and
        ;; reinserting the word, which moves the markers of the word's end.
        ispell-highlight-p nil
        flyspell-issue-message-flag nil)
  (ispell-set-spellchecker-params))

(defun lxv-marked-words ()
  "The words flyspell marks in the current buffer, in buffer order."
  (let (words)
    (dolist (o (overlays-in (point-min) (point-max)))
      (when (flyspell-overlay-p o)
        (push (cons (overlay-start o)
                    (buffer-substring-no-properties (overlay-start o)
                                                    (overlay-end o)))
              words)))
    (mapcar #'cdr (sort words (lambda (a b) (< (car a) (car b)))))))

(defun lxv-goto-word (word)
  (goto-char (point-min))
  (search-forward word)
  (goto-char (match-beginning 0)))

(defmacro lxv-recording-stops (&rest body)
  "Run BODY; the (WORD . CHOICES) of every stop of ispell's command loop.
A stop with no key left to answer it fails at once (batch Emacs would
wait for one)."
  `(let (stops)
     (cl-letf* ((original (symbol-function 'ispell-command-loop))
                ((symbol-function 'ispell-command-loop)
                 (lambda (miss guess word start end)
                   (push (cons word miss) stops)
                   (unless (or unread-command-events
                               (and executing-kbd-macro
                                    (< executing-kbd-macro-index
                                       (length executing-kbd-macro))))
                     (error "ispell stopped at %S with no key left: %S"
                            word (nreverse stops)))
                   (funcall original miss guess word start end))))
       ,@body)
     (nreverse stops)))

(defun lxv-keys (keys)
  "Type KEYS (as `kbd' reads them) into the selected window's buffer."
  (execute-kbd-macro (kbd keys)))

(defun lxv-ispell-word-with-key (key)
  "Run `ispell-word' at point answering KEY; the choices it offered."
  (cdar (lxv-recording-stops
         (let ((unread-command-events (list key)))
           (ispell-word)))))

(defun lxv-sync ()
  "Wait until the pipe has taken every line sent to it, so that the words
told to be stored are stored whenever the editor ends the process. The
lines the pipe said about them on standard error come before the answer
and go with it, as an interactive Emacs, which reads while it waits for
keys, drops them when the next command starts."
  (ispell-send-string "%\n^the\n")
  (while (progn (ispell-accept-output)
                (not (string= "" (car ispell-filter)))))
  (should (equal (cadr ispell-filter) "*"))
  (setq ispell-filter nil))

(defun lxv-user-words ()
  "The words of VORNE1.USR in the test directory (nil when there is none)."
  (when (file-exists-p (expand-file-name "VORNE1.USR" lxv-dir))
    (split-string (lxv-run "words" "VORNE1.USR") "\n" t)))

(defun lxv-all-user-words ()
  "The words of every VORNE<n>.USR of the test directory, sorted."
  (let (words)
    (dolist (f (directory-files lxv-dir nil "\\`VORNE[1-9]\\.USR\\'"))
      (setq words (append (split-string (lxv-run "words" f) "\n" t) words)))
    (sort words #'string<)))

(defun lxv-learn (word)
  "Put WORD on a line of the current buffer and answer i at it in M-$,
as a user teaches the editor a word; return once the pipe has it."
  (goto-char (point-max))
  (insert word "\n")
  (forward-line -1)
  (lxv-ispell-word-with-key ?i)
  (ispell-pdict-save t)
  (lxv-sync))

;; A second Emacs, started by a test: it sets ispell up as the first did,
;; on the directory LXV_OTHER_DIR, and reads commands on its standard
;; input, a line each: "learn WORD" (answered "learned WORD" once the pipe
;; has it) and "quit".
(defun lxv-serve-other ()
  (lxv-configure (getenv "LXV_OTHER_DIR"))
  (with-current-buffer (switch-to-buffer (get-buffer-create "other"))
    (text-mode)
    (let (line)
      (while (not (equal (setq line (read-from-minibuffer "")) "quit"))
        (when (string-prefix-p "learn " line)
          (lxv-learn (substring line 6))
          (princ (format "learned %s\n" (substring line 6)))))))
  (ispell-kill-ispell t)
  (kill-emacs 0))

(defun lxv-start-other ()
  "The second Emacs on the test directory."
  (let ((process-environment
         (append (list (concat "LXV_OTHER_DIR=" lxv-dir)) process-environment)))
    (make-process :name "other-emacs" :buffer (generate-new-buffer "other")
                  :connection-type 'pipe
                  :command (list (expand-file-name invocation-name
                                                   invocation-directory)
                                 "--batch" "-Q" "-l" lxv-el
                                 "-f" "lxv-serve-other"))))

(defun lxv-tell-other (process command answer)
  "Send COMMAND to the second Emacs and wait until it says ANSWER."
  (process-send-string process (concat command "\n"))
  (with-current-buffer (process-buffer process)
    (while (not (save-excursion
                  (goto-char (point-min))
                  (search-forward answer nil t)))
      (unless (accept-process-output process 30)
        (error "The second Emacs did not answer %S: %s" command
               (buffer-string))))))

(ert-deftest lxv-flyspell-marks-and-corrects-and-learns ()
  (lxv-setup)
  ;; ispell-word shows its choices beside the buffer's window.
  (with-current-buffer (switch-to-buffer (get-buffer-create "text"))
    (erase-buffer)
    (insert lxv-text)
    (text-mode)
    (flyspell-mode 1)
    (flyspell-buffer)
    ;; flyspell marks exactly the words the dictionary lacks.
    (should (equal (lxv-marked-words) '("brwon" "dgo" "Teh" "zorkmid")))

    ;; ispell-word offers the correction first; choice 0 takes it.
    (lxv-goto-word "brwon")
    (should (equal (car (lxv-ispell-word-with-key ?0)) "brown"))
    (lxv-goto-word "Teh")
    (should (equal (car (lxv-ispell-word-with-key ?0)) "The"))
    (should (string-prefix-p "The quick brown fox" (buffer-string)))
    (should (string-match-p "^The cat sat" (buffer-string)))

    ;; i: into the personal dictionary, which the editor then saves.
    (lxv-goto-word "zorkmid")
    (lxv-ispell-word-with-key ?i)
    (ispell-pdict-save t)
    (flyspell-buffer)
    (should (equal (lxv-marked-words) '("dgo")))
    (flyspell-mode -1)
    (ispell-kill-ispell t))
  ;; The word is in VORNE1.USR, as the dictionary tool lists it.
  (should (member "ZORKMID" (lxv-user-words))))

;; The snippet exactly as the README gives it, paths and all: the main
;; dictionary ~/LXV/VORNE.DCT, and a word accepted with i lands in
;; VORNE1.USR beside it.
(ert-deftest lxv-readme-snippet-as-written ()
  (ispell-kill-ispell t)
  (setq lxv-dir (file-name-as-directory (expand-file-name "LXV" "~")))
  (make-directory lxv-dir t)
  (dolist (f (directory-files lxv-dir t "\\.USR\\'"))
    (delete-file f))
  (with-temp-file (expand-file-name "main.txt" lxv-dir)
    (insert (mapconcat #'identity lxv-main-words "\n") "\n"))
  (lxv-run "build" "main.txt" "VORNE.DCT")
  ;; As a fresh Emacs has it: no personal dictionary left by the tests
  ;; before, which the README's set-up does not name.
  (setq ispell-personal-dictionary nil)
  (load lxv-init nil t t)
  (setq ispell-silently-savep t
        ispell-highlight-p nil)
  (ispell-set-spellchecker-params)
  (with-current-buffer (switch-to-buffer (get-buffer-create "as-written"))
    (erase-buffer)
    (insert "A zorkmid is a coin.\n")
    (text-mode)
    (lxv-goto-word "zorkmid")
    (lxv-ispell-word-with-key ?i)
    (ispell-pdict-save t)
    (lxv-sync)
    (ispell-kill-ispell t))
  (should (member "ZORKMID" (lxv-user-words))))

;; A region longer than flyspell-large-region goes through "-l" at once.
(ert-deftest lxv-flyspell-large-region-lists-unknown-words ()
  (lxv-setup)
  (with-current-buffer (switch-to-buffer (get-buffer-create "large"))
    (erase-buffer)
    (dotimes (_ 40) (insert "The quick brown fox jumps over the lazy dog.\n"))
    (insert "Teh cat sat on the mat, a naïve café dgo.\n")
    (text-mode)
    (should (> (buffer-size) flyspell-large-region))
    (flyspell-mode 1)
    (flyspell-buffer)
    (should (equal (lxv-marked-words) '("Teh" "dgo")))
    (flyspell-mode -1)
    (ispell-kill-ispell t)))

;; ispell-region sends whole lines after "^" and places each correction by
;; the offset in the answer: characters, the "^" counted.
(ert-deftest lxv-ispell-region-places-corrections-by-offset ()
  (lxv-setup)
  (with-current-buffer (switch-to-buffer (get-buffer-create "region"))
    (erase-buffer)
    (insert "A naïve café dgo sat on teh mat.\nThe lazy brwon cat.\n")
    (text-mode)
    (let ((stops (let ((unread-command-events (list ?0 ?0 ?0)))
                   (lxv-recording-stops
                    (ispell-region (point-min) (point-max))))))
      (should (equal (mapcar (lambda (s) (cons (car s) (cadr s))) stops)
                     '(("dgo" . "dog") ("teh" . "the") ("brwon" . "brown")))))
    (should (equal (buffer-string)
                   "A naïve café dog sat on the mat.\nThe lazy brown cat.\n"))
    (ispell-kill-ispell t)))

;; M-$ with the README's set-up: on a hyphenated misspelling, a word with
;; letters code page 437 lacks, and one whose accented letter it lacks.
(ert-deftest lxv-m-dollar-with-the-readme-set-up ()
  (lxv-setup)
  (with-current-buffer (switch-to-buffer (get-buffer-create "m-dollar"))
    (erase-buffer)
    (insert "Her self-awarness grew.\nSmørrebrød for Dvořák.\n")
    (text-mode)
    (lxv-goto-word "awarness")
    (let ((stops (lxv-recording-stops (lxv-keys "M-$ 0"))))
      (should (equal stops '(("awarness" "awareness")))))
    (should (string-prefix-p "Her self-awareness grew." (buffer-string)))
    ;; The whole word is asked about and answered, never its pieces.
    (lxv-goto-word "Smørrebrød")
    (should (equal (lxv-recording-stops (lxv-keys "M-$ SPC"))
                   '(("Smørrebrød"))))
    (lxv-goto-word "Dvořák")
    (should (equal (lxv-recording-stops (lxv-keys "M-$ SPC"))
                   '(("Dvořák" "Dvorak"))))
    (ispell-kill-ispell t)))

;; ispell-buffer answering i at every stop: the words are stopped at whole,
;; and one the user dictionaries cannot hold is refused, not stored in
;; pieces.
(ert-deftest lxv-ispell-buffer-stores-whole-words-only ()
  (lxv-setup)
  (with-current-buffer (switch-to-buffer (get-buffer-create "buffer"))
    (erase-buffer)
    (insert "Smørrebrød in Łódźka, a zorkmid.\n")
    (text-mode)
    (let ((stops (let ((unread-command-events (list ?i ?i ?i)))
                   (lxv-recording-stops (ispell-buffer)))))
      (should (equal (mapcar #'car stops) '("Smørrebrød" "Łódźka" "zorkmid"))))
    (ispell-pdict-save t)
    (lxv-sync)
    (ispell-kill-ispell t))
  (should (equal (sort (lxv-user-words) #'string<) '("A" "ZORKMID"))))

;; A LaTeX file in latex-mode: ispell-buffer stops at the misspellings of
;; the text, not at commands, their options and the names they take.
(ert-deftest lxv-ispell-buffer-on-latex ()
  (lxv-setup)
  (with-current-buffer (switch-to-buffer (get-buffer-create "paper.tex"))
    (erase-buffer)
    (insert "\\section{Here}\n"
            "See \\emph{text} in \\textbf{bold} and \\textit{italic}.\n"
            "\\begin{figure}\n"
            "\\includegraphics[width=0.5\\textwidth]{figs/plotx}\n"
            "\\caption{The figure with a captoin.}\\label{fig:plotx}\n"
            "\\end{figure}\n"
            "See figure~\\ref{fig:plotx} and $x^2 = yy$ in the documnet.\n"
            "% a commnet\n")
    (latex-mode)
    (let ((stops (let ((unread-command-events (list ?\s ?\s ?\s ?\s)))
                   (lxv-recording-stops (ispell-buffer)))))
      (should (equal (mapcar #'car stops) '("captoin" "documnet"))))
    (ispell-kill-ispell t)))

;; The first M-$ of a session where a user dictionary cannot be written:
;; the version line comes alone, the warning later.
(ert-deftest lxv-first-m-dollar-with-a-read-only-user-dictionary ()
  (lxv-setup)
  (with-temp-buffer
    (insert "*zorkmid\n")
    (let ((default-directory lxv-dir))
      (call-process-region (point-min) (point-max) lxv-program nil nil nil
                           "-a" "-d" "VORNE.DCT")))
  (set-file-modes (expand-file-name "VORNE1.USR" lxv-dir) #o444)
  (with-current-buffer (switch-to-buffer (get-buffer-create "first"))
    (erase-buffer)
    (insert "The brwon zorkmid.\n")
    (text-mode)
    (dotimes (_ 10)
      (ispell-kill-ispell t)
      (lxv-goto-word "brwon")
      (should (equal (lxv-recording-stops (lxv-keys "M-$ SPC"))
                     '(("brwon" "brown")))))
    (ispell-kill-ispell t)))

;; What GNU Emacs's own ispell tests ask of an ispell: -vv names LIBDIR,
;; so that only the dictionaries that exist are offered, and a personal
;; word list of ispell's kind (~/.ispell_english) is taken with -p, its
;; words known and new ones added to it.
(ert-deftest lxv-buffer-local-definitions-and-a-personal-word-list ()
  (lxv-setup)
  (let* ((main (expand-file-name "VORNE.DCT" lxv-dir))
         (home (file-name-as-directory (getenv "HOME")))
         (pdict (expand-file-name ".ispell_english" home))
         (process-environment (cons (concat "LXV_DICTIONARY=" main)
                                    process-environment)))
    (with-temp-file pdict (insert "frobnicate\n"))
    (should (equal (file-name-as-directory (ispell-check-version))
                   (file-name-as-directory (file-truename lxv-dir))))
    (setq ispell-library-directory (ispell-check-version))
    ;; None of ispell.el's own names is a dictionary here.
    (should (equal (sort (ispell-valid-dictionary-list) #'string<)
                   '("default" "lexivore")))
    (setq ispell-personal-dictionary "~/.ispell_english")
    (with-current-buffer (switch-to-buffer (get-buffer-create "local"))
      (erase-buffer)
      (insert "A frobnicate of zorkmid and blorb.\n\n"
              ispell-words-keyword " zorkmid\n")
      (text-mode)
      (ispell-accept-buffer-local-defs)
      (should (equal (mapcar #'car
                             (let ((unread-command-events (list ?i)))
                               (lxv-recording-stops
                                (ispell-region (point-min)
                                               (line-end-position)))))
                     '("blorb")))
      (ispell-pdict-save t)
      (lxv-sync)
      (ispell-kill-ispell t))
    (with-temp-buffer
      (insert-file-contents pdict)
      (should (equal (buffer-string) "frobnicate\nblorb\n")))
    (should-not (file-exists-p (expand-file-name "VORNE1.USR" lxv-dir)))))

;; Two Emacs processes on one directory, each with its pipe for the whole
;; session, learning words in turn: every word of both is in the user
;; dictionaries once both have ended.
(ert-deftest lxv-two-editors-on-one-directory ()
  (lxv-setup)
  (let ((other (lxv-start-other)) (want '()))
    (with-current-buffer (switch-to-buffer (get-buffer-create "first"))
      (erase-buffer)
      (text-mode)
      (dolist (n '("one" "two" "three"))
        (let ((mine (concat "firstword" n)) (theirs (concat "otherword" n)))
          (lxv-learn mine)
          (lxv-tell-other other (concat "learn " theirs)
                          (concat "learned " theirs))
          (setq want (append (list (upcase mine) (upcase theirs)) want))))
      (lxv-tell-other other "quit" "")
      (while (process-live-p other) (accept-process-output other 1))
      (should (eq (process-exit-status other) 0))
      (ispell-kill-ispell t))
    (should (equal (lxv-all-user-words) (sort (cons "A" want) #'string<)))))

;; update run while an editor is open, its pipe having stored a word: the
;; run waits for no more than a store, adds its words, and the editor's
;; next store looks at the files again, so that it knows them and keeps
;; them.
(ert-deftest lxv-update-beside-an-open-editor ()
  (lxv-setup)
  (with-temp-file (expand-file-name "old.txt" lxv-dir)
    (insert "frobnitz\nquuxly\n"))
  (lxv-run "build" "--old" "old.txt" "OLD.DIC")
  (with-current-buffer (switch-to-buffer (get-buffer-create "beside"))
    (erase-buffer)
    (text-mode)
    (lxv-learn "zorkmid")
    (with-temp-buffer
      (let ((default-directory lxv-dir))
        (should (eq (call-process "lexivore" nil t nil "update" "OLD.DIC"
                                  "VORNE.DCT")
                    0))
        (should-not (string-match-p "Another" (buffer-string)))))
    (lxv-learn "blorb")
    (insert "frobnitz\n")
    (forward-line -1)
    ;; Known now: M-$ stops nowhere.
    (should (equal (lxv-recording-stops (ispell-word)) nil))
    (ispell-kill-ispell t))
  (should (equal (lxv-all-user-words)
                 '("A" "BLORB" "FROBNITZ" "QUUXLY" "ZORKMID"))))

;;; emacs_pipe_test.el ends here
