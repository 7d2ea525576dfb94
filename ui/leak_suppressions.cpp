// LeakSanitizer builds only: leaks that are not ours. Tk's font code keeps
// fontconfig patterns that it never frees. The program's output stays clean.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
