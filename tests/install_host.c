/* A host as a payroll application would write it, built against the
 * installed <fmdeo.h> and fmdeo.pc by scripts/package-test.sh: it loads
 * LIBDIR/libfmdeo.so with dlopen, finds FMDEO and prints the header's
 * version. Usage: install_host LIBDIR */
#include <dlfcn.h>
#include <fmdeo.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: install_host LIBDIR\n");
    return 2;
  }
  char path[4096];
  if (snprintf(path, sizeof path, "%s/libfmdeo.so", argv[1]) >= (int)sizeof path) return 2;
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  /* POSIX's way from the object pointer dlsym gives to a function pointer. */
  void* symbol = dlsym(lib, FMDEO_SYMBOL);
  FmdeoProcedure fmdeo = NULL;
  if (symbol != NULL) memcpy(&fmdeo, &symbol, sizeof fmdeo);
  if (fmdeo == NULL) {
    fprintf(stderr, "%s has no %s\n", path, FMDEO_SYMBOL);
    return 1;
  }
  /* The header's declaration has the type of what dlsym finds (compared
   * unevaluated, so that nothing needs linking). */
  (void)sizeof(fmdeo == &FMDEO);
  printf("FMDEO found in %s, header version %s\n", path, FMDEO_VERSION);
  dlclose(lib);
  return 0;
}
