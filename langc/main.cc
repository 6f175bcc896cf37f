// mvtlng: the language source compiler.
int main() { return 0; }
