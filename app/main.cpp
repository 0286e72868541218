// Lumeria's entry point (filled in with the run modes).
int main() { return 0; }
