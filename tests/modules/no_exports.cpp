// Has DllRegisterServer only; loading it as a module must name the missing export.
extern "C" __attribute__((visibility("default"))) int DllRegisterServer() { return 0; }
