// MORVELT: the birthday robot's entry point.
int main() { return 0; }
