// Preloaded into the tests of the sanitizer build: libraries stay mapped until the process ends,
// so that LeakSanitizer can name the module a leak comes from. SDL unloads Mesa's driver when it
// quits, and the driver's known leak per GL context would then show as "<unknown module>" and
// escape its suppression.
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
