// Looks like a library but offers no engine factory.
extern "C" __attribute__((visibility("default"))) int rododez_not_an_engine() { return 42; }
