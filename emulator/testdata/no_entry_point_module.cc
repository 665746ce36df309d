// A loadable module that exports no DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int NotAClassObject() {
  return 0;
}
