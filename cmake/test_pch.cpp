// The program that compiles GoogleTest's header once for every test
// program of the build (they reuse its precompiled header).
int main() { return 0; }
