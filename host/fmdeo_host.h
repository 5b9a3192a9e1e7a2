/* fmdeo_host.h: the C interface of the host's libraries (libfmdeo_host.so),
 * for a payroll host written in C or any language that calls C.
 *
 * Before a call of FMDEO (<fmdeo.h>) the host chooses the database and opens
 * its tables, chooses the face of the windows and the answers given when
 * nobody is asked, gives the answers of the output dialog, sets the GLO:
 * globals and fills the current settlement's record; after the call it reads
 * the globals the run left and what the run came to. The example
 * global_export.c (host/examples/ in the source, examples/ among the
 * package's documentation) is a whole host.
 *
 * Rules for every function:
 * - Each returns FMDEO_HOST_OK (0) or one of the failures below; on failure
 *   fmdeo_host_last_error() says what failed, and nothing was changed
 *   unless the function says otherwise. No function throws, aborts or
 *   exits (but during FMDEO a stop answered with ending the application
 *   ends the process with status 3).
 * - Texts are UTF-8, zero-terminated, and are copied: the caller keeps its
 *   own. A value longer than its global or field (counted in characters) is
 *   refused, never cut.
 * - Names are written as the host writes them: "GLO:STRING", "QXF:DESTINO",
 *   "LQE:EMPLEADO" (letters in either case).
 * - The tables, the record buffers, GLOBALREQUEST and GLOBALRESPONSE belong
 *   to the calling thread: make these calls and the call of FMDEO on one
 *   thread. The GLO: and QXF: globals, the face and the dialog's answers are
 *   the whole process's: one run at a time.
 * - A text read back is copied into buffer (size bytes); *length, when
 *   length is not NULL, receives its length in bytes without the final zero.
 *   A buffer too small for it gets FMDEO_HOST_TOO_SMALL (and an empty text
 *   when size > 0): call again with *length + 1 bytes. */
#ifndef FMDEO_HOST_H_
#define FMDEO_HOST_H_

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define FMDEO_HOST_API __attribute__((visibility("default")))
#else
#define FMDEO_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ------------------------------------------------------------ */

#define FMDEO_HOST_OK 0
/* A name unknown, a value too long, out of range or malformed, a NULL where
 * a value is needed, or a face that cannot be had. */
#define FMDEO_HOST_INVALID 1
/* The database could not be opened, or a table could not be opened or read. */
#define FMDEO_HOST_DATABASE 2
/* No such settlement, criterion, file or summary. */
#define FMDEO_HOST_NOT_FOUND 3
/* The buffer given cannot hold the text: *length says how long it is. */
#define FMDEO_HOST_TOO_SMALL 4
/* Anything else: out of memory, a fault of the library. */
#define FMDEO_HOST_FAILED 5

/* The text of the calling thread's last failure, in the program's words;
 * empty when its last call succeeded. Valid until the thread's next call. */
FMDEO_HOST_API const char* fmdeo_host_last_error(void);

/* ---- Database and tables ------------------------------------------------ */

/* Chooses the database of every table: a SQLite file or a PostgreSQL
 * connection string (postgresql:// URI or key=value), opened at once on the
 * calling thread. trace_database (NULL or "": the same database, on its
 * primary) receives the trace rows. Closes the thread's tables. The current
 * printer becomes the system's default one, unless
 * fmdeo_host_set_current_printer() chose another. Fails with
 * FMDEO_HOST_DATABASE and the driver's text (never a password); the thread
 * then has no database, and its tables fail with "File Not Open". */
FMDEO_HOST_API int fmdeo_host_set_database(const char* database, const char* trace_database);

/* Opens the host's tables as the payroll application has them during a run:
 * every table read-write, but CTT, OBR, SBCT and SMR, which the run opens
 * itself when they are closed. REQUIRES: fmdeo_host_set_database(). */
FMDEO_HOST_API int fmdeo_host_open_tables(void);

/* Opens one table by its name ("CTT"), read-write or, when read_only is not
 * 0, read-only; once more if it is open already, as the host's runtime counts
 * openings. */
FMDEO_HOST_API int fmdeo_host_open_table(const char* table, int read_only);

/* Closes every table of the calling thread, as often as it was opened. */
FMDEO_HOST_API int fmdeo_host_close_tables(void);

/* ---- The face and the answers when nobody is asked ---------------------- */

/* The windows of the run: "gtk" (the desktop's; needs a display and the
 * module fmdeo-desktop.so), "terminal" (questions on the terminal), "none"
 * (nobody is asked: the silent answers below), or NULL / "" for the desktop
 * when a display is there, else the terminal when standard input and error
 * are one, else none. A desktop that cannot be loaded is said on standard
 * error, and the terminal asks instead (for NULL off a terminal: nobody). */
FMDEO_HOST_API int fmdeo_host_set_face(const char* face);

/* The answers given when nobody is asked (face "none"): print not 0 answers
 * the print preview with print, 0 with close; stops_continue not 0 goes on
 * after every stop, 0 ends the application at the first (status 3).
 * Until called: close, and end at a stop. */
FMDEO_HOST_API int fmdeo_host_set_silent_answers(int print, int stops_continue);

/* The printer that printing from the preview uses, a CUPS queue; NULL for
 * the system's default. At most 30 characters. */
FMDEO_HOST_API int fmdeo_host_set_current_printer(const char* printer);

/* Appends one JSON object a line for every message, stop, clipboard change,
 * preview and summary of the runs to the file path (NULL or "": none). The
 * file is tried now; a symbolic link there is refused. */
FMDEO_HOST_API int fmdeo_host_set_event_log(const char* path);

/* Fixes today's date and the time the run sees, "YYYY-MM-DDTHH:MM:SS";
 * NULL or "" for the system clock. */
FMDEO_HOST_API int fmdeo_host_set_clock(const char* clock);

/* ---- The output dialog's answers ---------------------------------------- */

/* What the output dialog leaves in the QXF: globals when FMDEO asks it:
 *   "QXF:DESTINO"   "Impresora" (the default), "Disco", "Archivo", "MetaFile"
 *                   or another printer word; at most 9 characters
 *   "QXF:TMPFILE"   the base name T of the files written (at most 60)
 *   "QXF:GENPRINT"  the printer whose output "Disco" writes (at most 30)
 *   "QXF:NCOPIAS"   copies, 1 to 999 (default 1)
 *   "QXF:SLCFONT"   1: the form's font is replaced by the four below, as
 *                   they are given (give each: they start at 0)
 *   "QXF:TYPEFACE"  the face (at most 20 characters)
 *   "QXF:FONTSIZE"  points, 1 to 200
 *   "QXF:FONTCOLOR" 0xBBGGRR, 0 to 16777215
 *   "QXF:FONTSTYLE" weight 100-900, +4096 italic, +8192 underline,
 *                   +16384 strikeout
 *   "QXF:LANDSCAPE" 1: landscape
 * fmdeo_host_set_answer takes a text, numbers in decimal; the _number form
 * takes the numeric answers. The library refuses, at the run, a T that is
 * empty or names a folder. */
FMDEO_HOST_API int fmdeo_host_set_answer(const char* name, const char* value);
FMDEO_HOST_API int fmdeo_host_set_answer_number(const char* name, int64_t value);

/* Every answer back to where it starts: "Impresora", one copy, the rest
 * empty or 0, the dialog neither cancelled nor shown. */
FMDEO_HOST_API int fmdeo_host_clear_answers(void);

/* Not 0: the dialog is cancelled (it leaves QXF:PROCESO blank), and the run
 * ends at once, having printed nothing. */
FMDEO_HOST_API int fmdeo_host_set_dialog_cancelled(int cancelled);

/* Not 0: on a face with windows the dialog is shown, filled with the answers
 * above, and a person answers; 0 (the default): the answers are taken as
 * they are. */
FMDEO_HOST_API int fmdeo_host_set_dialog_shown(int shown);

/* ---- Run options of this host ------------------------------------------- */

/* "workbook": 1, "Archivo" also writes the export as the workbook T.xlsx;
 * "lock-wait": seconds a run waits for another run writing the same T
 *   (0 to 86400, default 60);
 * "standby-wait": seconds a run on a hot standby waits for it to replay its
 *   primary's commits, then reads from the primary (0 to 86400, default 10). */
FMDEO_HOST_API int fmdeo_host_set_option(const char* name, int64_t value);

/* ---- The GLO: globals --------------------------------------------------- */

/* Sets a global by its name:
 *   "GLO:STRING"    the packed run parameters, verbatim (at most 255
 *                   characters): characters 1 to 12 the run kind
 *                   ("Particular", "Global" or "Clasificado", blank-padded),
 *                   13 "1" when 14 to 21 hold a retirement date as a day
 *                   number in 8 digits ("Global      " alone is a whole run)
 *   "GLO:E_D", "GLO:E_H"  the employee range (at most 20 characters)
 *   "GLO:FILTRADO"  a condition on the settlements, in the database's SQL
 *                   (at most 10039 characters)
 *   "GLO:USUARIO"   the user's name, printed on the form (at most 30)
 *   "GLO:FECHA"     a date: a day number, or "YYYY-MM-DD"
 *   "GLO:HORA"      a time: hundredths of a second since midnight plus one
 * The _number form takes GLO:FECHA and GLO:HORA. */
FMDEO_HOST_API int fmdeo_host_set_global(const char* name, const char* value);
FMDEO_HOST_API int fmdeo_host_set_global_number(const char* name, int64_t value);

/* The queue GLO:QCL of classification criteria: emptied, or one entry
 * appended at its end (marker 0 or negative: not in force; the criterion's
 * name and its low and high bounds, NULL for empty). */
FMDEO_HOST_API int fmdeo_host_clear_criteria(void);
FMDEO_HOST_API int fmdeo_host_add_criterion(int32_t marker, const char* name, const char* low,
                                            const char* high);

/* Reads a global: every one above, and what the run leaves in them
 * (GLO:E_D and GLO:E_H for "Particular", GLO:FILTRADO with every ":" made
 * ".", GLO:FECHA and GLO:HORA of the run), the QXF: globals as the dialog
 * and the run left them ("QXF:PROCESO" blank after a cancelled dialog,
 * "QXF:SAVPRINTER", and the answers' names above), and the calling thread's
 * "GLOBALREQUEST" and "GLOBALRESPONSE". Numbers are read as decimal text;
 * the _number form reads them as numbers (a text global is refused). */
FMDEO_HOST_API int fmdeo_host_get_global(const char* name, char* buffer, size_t size,
                                         size_t* length);
FMDEO_HOST_API int fmdeo_host_get_global_number(const char* name, int64_t* value);

/* The entry of GLO:QCL the run left current, counted from 0; 0 when the
 * queue is empty. */
FMDEO_HOST_API int fmdeo_host_current_criterion(size_t* index);

/* ---- The current settlement's record ------------------------------------ */

/* Reads the settlement (LQE) with that number, and of that employee when
 * employee is not NULL, into the record buffer LQE, as the host has it
 * current. FMDEO_HOST_NOT_FOUND when there is none (the buffer is then
 * clear). REQUIRES: the table LQE open (fmdeo_host_open_tables()). */
FMDEO_HOST_API int fmdeo_host_read_settlement(int32_t cns, const char* employee);

/* A field of a record buffer of the calling thread, "TABLE:COLUMN"
 * ("LQE:CNS", "LQE:EMPLEADO"), set from a text: a text field takes it as
 * it is (at most its width), a whole number or amount in decimal, a date as
 * a day number or "YYYY-MM-DD". */
FMDEO_HOST_API int fmdeo_host_set_field(const char* name, const char* value);
/* The same field read back as text (numbers in decimal, dates as day
 * numbers). */
FMDEO_HOST_API int fmdeo_host_get_field(const char* name, char* buffer, size_t size,
                                        size_t* length);
/* Every field of one record buffer ("LQE") cleared: texts empty, numbers 0. */
FMDEO_HOST_API int fmdeo_host_clear_record(const char* table);

/* ---- What the run came to ----------------------------------------------- */

/* The outcome of the calling thread's last run, as the status `fmdeo run`
 * exits with: */
#define FMDEO_RUN_COMPLETE 0    /* done; an undefined run kind and a cancelled dialog too */
#define FMDEO_RUN_BUSY 2        /* another run kept writing T past the lock wait */
#define FMDEO_RUN_INCOMPLETE 4  /* done, but a failure was shown on the way */
#define FMDEO_RUN_CANCELLED 130 /* cancelled (Cancelar, Ctrl-C): nothing put in place */
/* ... or 128 + the signal, SIGTERM or SIGHUP, that cancelled it. */
FMDEO_HOST_API int fmdeo_host_outcome(int* status);

/* What the last run on the calling thread did, when its walk ended: the
 * rows of LQE when it began, the settlements it selected, those on the form
 * and its pages. NULL for a number not wanted. FMDEO_HOST_NOT_FOUND when
 * the run ended before its walk. */
FMDEO_HOST_API int fmdeo_host_summary(int64_t* settlements, int64_t* selected, int64_t* printed,
                                      int64_t* pages);
/* The index-th file (from 0) the last run wrote, as a full path: the export
 * and the workbook, the index and the first and last page file.
 * FMDEO_HOST_NOT_FOUND past the last. */
FMDEO_HOST_API int fmdeo_host_summary_file(size_t index, char* buffer, size_t size, size_t* length);

/* Makes Ctrl-C (SIGINT), SIGTERM and SIGHUP cancel the run in progress
 * instead of ending the process, as `fmdeo run` has them; once per process. */
FMDEO_HOST_API int fmdeo_host_catch_signals(void);

/* The day number of a date (2024-01-31 is 738916), as GLO:STRING, the
 * records and GLO:FECHA hold dates; 0 for a date that does not exist. */
FMDEO_HOST_API int32_t fmdeo_host_day_number(int year, int month, int day);

#ifdef __cplusplus
}
#endif

#endif /* FMDEO_HOST_H_ */
