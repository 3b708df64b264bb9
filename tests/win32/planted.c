/* A library of nobody's: the DLL a test plants where a user may write, to
   see whether a load by its bare name finds it. */
__declspec(dllexport) int Planted(void) { return 1; }
