// The program that compiles GoogleTest's headers once for every test
// program of the build (they reuse its precompiled header).
int main() { return 0; }
