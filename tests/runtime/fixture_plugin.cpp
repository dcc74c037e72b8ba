// A plug-in library for the library loader's tests: one C export to find and call.
extern "C" __attribute__((visibility("default"))) int MiFixtureSuma(int a, int b) {
    return a + b;
}
