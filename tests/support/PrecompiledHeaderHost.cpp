// The program that GoogleTest's precompiled header of the test builds is made for
// (sd_test_pch in cmake/Targets.cmake): the test programs reuse the header it compiles.

int main() {
    return 0;
}
