// A program that carries property lists and a signed identity, as the
// privileged helper does; the tests only read its file.
int main() { return 0; }
