// A library that loads but serves no class: it has no DllGetClassObject.
extern "C" int CorvaneRegistryTestModule() { return 1; }
