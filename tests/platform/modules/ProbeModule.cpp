// A small module for the module tests: two exports, the second also reached by ordinal.

extern "C" int ProbeAdd(int a, int b) {
    return a + b;
}
extern "C" int ProbeTwice(int a) {
    return 2 * a;
}
