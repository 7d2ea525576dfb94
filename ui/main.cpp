// Ferrith: finds words in the documents under a folder.
#include "main_window.h"

int main() { return ferrith::run_program(); }
