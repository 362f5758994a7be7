;;; emacs_pipe_test.el --- GNU Emacs checks text through lxvdict's pipe  -*- lexical-binding: t; -*-

;; Run by emacs_pipe_test.sh:
;;   emacs --batch -Q -l emacs_pipe_test.el -f ert-run-tests-batch-and-exit
;; with HOME an empty directory, lxvdict on the PATH and LXV_INIT naming a
;; file that holds a README's Emacs init snippet, which each test loads as
;; a user's init file would. ispell and flyspell speak to the real program
;; as they speak to any ispell: the same command lines, the same commands.

(require 'ert)
(require 'ispell)
(require 'flyspell)
(require 'cl-lib)

(defvar lxv-dir (file-name-as-directory (expand-file-name "LXV" "~")))

(defconst lxv-main-words
  '("a" "the" "quick" "brown" "fox" "jumps" "over" "lazy" "dog" "cat"
    "sat" "on" "mat" "is" "coin" "café" "naïve"))

(defconst lxv-text
  "The quick brwon fox jumps over the lazy dgo.
Teh cat sat on the mat, a naïve café.
A zorkmid is a coin.
")

(defun lxv-run (&rest args)
  "Run lxvdict with ARGS in ~/LXV; its output, or an error."
  (with-temp-buffer
    (let* ((default-directory lxv-dir)
           (status (apply #'call-process "lxvdict" nil t nil args)))
      (unless (eq status 0)
        (error "lxvdict %S failed (%s): %s" args status (buffer-string)))
      (buffer-string))))

(defun lxv-setup ()
  "The main dictionary ~/LXV/VORNE.DCT, and the README's init snippet."
  (make-directory lxv-dir t)
  (dolist (f (directory-files lxv-dir t "\\.USR\\'"))
    (delete-file f))
  (with-temp-file (expand-file-name "main.txt" lxv-dir)
    (insert (mapconcat #'identity lxv-main-words "\n") "\n"))
  (lxv-run "build" "main.txt" "VORNE.DCT")
  (load (getenv "LXV_INIT") nil t t)
  (setq ispell-silently-savep t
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

(defun lxv-ispell-word-with-key (key)
  "Run `ispell-word' at point answering KEY; the choices it offered."
  (let (offered)
    (cl-letf* ((original (symbol-function 'ispell-command-loop))
               ((symbol-function 'ispell-command-loop)
                (lambda (miss guess word start end)
                  (setq offered miss)
                  (let ((unread-command-events (list key)))
                    (funcall original miss guess word start end)))))
      (ispell-word))
    offered))

(ert-deftest lxv-flyspell-marks-and-corrects-and-learns ()
  (lxv-setup)
  ;; ispell-word shows its choices beside the buffer's window.
  (with-current-buffer (switch-to-buffer (get-buffer-create "text"))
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
    (ispell-kill-ispell t))
  ;; The word is in VORNE1.USR beside VORNE.DCT, as the README says and
  ;; the dictionary tool lists it.
  (should (member "ZORKMID"
                  (split-string (lxv-run "words" "VORNE1.USR") "\n" t))))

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
    (ispell-kill-ispell t)))

;; ispell-region sends whole lines after "^" and places each correction by
;; the offset in the answer: characters, the "^" counted.
(ert-deftest lxv-ispell-region-places-corrections-by-offset ()
  (lxv-setup)
  (with-current-buffer (switch-to-buffer (get-buffer-create "region"))
    (erase-buffer)
    (insert "A naïve café dgo sat on teh mat.\nThe lazy brwon cat.\n")
    (text-mode)
    (let (offered)
      (cl-letf* ((original (symbol-function 'ispell-command-loop))
                 ((symbol-function 'ispell-command-loop)
                  (lambda (miss guess word start end)
                    (push (cons word (car miss)) offered)
                    (let ((unread-command-events (list ?0)))
                      (funcall original miss guess word start end)))))
        (ispell-region (point-min) (point-max)))
      (should (equal (nreverse offered)
                     '(("dgo" . "dog") ("teh" . "the") ("brwon" . "brown")))))
    (should (equal (buffer-string)
                   "A naïve café dog sat on the mat.\nThe lazy brown cat.\n"))
    (ispell-kill-ispell t)))

;;; emacs_pipe_test.el ends here
