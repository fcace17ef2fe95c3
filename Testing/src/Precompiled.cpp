// Compiles nothing of its own: its target exists to build the precompiled
// header that the test programs share.
