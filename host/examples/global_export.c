/* A payroll host in C. Run in a folder that holds the sample database
 * nomina.db (`fmdeo sample nomina.db`), it makes a "Global" run of the
 * settlement form to "Archivo" with the base name LQ, which writes the
 * export LQ.qxt there, and exits with the run's status as `fmdeo run` does.
 *
 *   cc $(pkg-config --cflags fmdeo) global_export.c $(pkg-config --libs fmdeo) -o global_export
 *   ./global_export */
#include <dlfcn.h>
#include <fmdeo.h>
#include <fmdeo_host.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Says which step failed and why; nonzero when it did. */
static int failed(int result, const char* step) {
  if (result == FMDEO_HOST_OK) return 0;
  fprintf(stderr, "global_export: %s: %s\n", step, fmdeo_host_last_error());
  return 1;
}

int main(void) {
  /* The database and the tables the host keeps open during a run. */
  if (failed(fmdeo_host_set_database("nomina.db", NULL), "nomina.db") ||
      failed(fmdeo_host_open_tables(), "the tables"))
    return 2;

  /* Nobody is asked: the preview is closed, a stop ends the application. */
  if (failed(fmdeo_host_set_face("none"), "the face") ||
      failed(fmdeo_host_set_silent_answers(0, 0), "the answers"))
    return 2;

  /* What the output dialog answers, and the run's packed parameters: the
   * run kind in characters 1 to 12, no retirement date. */
  if (failed(fmdeo_host_set_answer("QXF:DESTINO", "Archivo"), "QXF:DESTINO") ||
      failed(fmdeo_host_set_answer("QXF:TMPFILE", "LQ"), "QXF:TMPFILE") ||
      failed(fmdeo_host_set_global("GLO:STRING", "Global      "), "GLO:STRING") ||
      failed(fmdeo_host_set_global("GLO:USUARIO", "nomina"), "GLO:USUARIO"))
    return 2;

  /* Ctrl-C cancels the run instead of killing the program. */
  if (failed(fmdeo_host_catch_signals(), "the signals")) return 2;

  /* The procedure, loaded as the payroll application loads it. */
  void* lib = dlopen("libfmdeo.so", RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "global_export: %s\n", dlerror());
    return 2;
  }
  void* symbol = dlsym(lib, FMDEO_SYMBOL);
  FmdeoProcedure fmdeo = NULL;
  if (symbol != NULL) memcpy(&fmdeo, &symbol, sizeof fmdeo);
  if (fmdeo == NULL) {
    fprintf(stderr, "global_export: libfmdeo.so has no %s\n", FMDEO_SYMBOL);
    return 2;
  }
  fmdeo();

  /* What the run left: its outcome, its summary, the destination the
   * dialog left, the files written. */
  int status = 0;
  int64_t printed = 0;
  int64_t pages = 0;
  char destination[16];
  char file[4096];
  if (failed(fmdeo_host_close_tables(), "closing the tables") ||
      failed(fmdeo_host_outcome(&status), "the outcome"))
    return 2;
  if (fmdeo_host_summary(NULL, NULL, &printed, &pages) == FMDEO_HOST_OK &&
      fmdeo_host_get_global("QXF:DESTINO", destination, sizeof destination, NULL) ==
          FMDEO_HOST_OK) {
    printf("%lld settlements on %lld pages to %s\n", (long long)printed, (long long)pages,
           destination);
  }
  for (size_t i = 0; fmdeo_host_summary_file(i, file, sizeof file, NULL) == FMDEO_HOST_OK; ++i) {
    printf("written: %s\n", file);
  }
  return status;
}
