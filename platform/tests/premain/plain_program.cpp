// The floor of the time before main: a C++ program linked with the C++ library and no other.
#include <string>

int main(int argc, char** argv) {
    std::string name(argc > 0 ? argv[0] : "");
    return name.empty() ? 1 : 0;
}
