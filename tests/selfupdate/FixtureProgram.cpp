// A stand-in for the installed program in the self-update tests. When it runs it writes
// "started " and the last three bytes of its own file (the tests append a tag there to tell
// the old copy from the new one) into started.txt beside itself, then ends.

#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

int main()
{
    char path[4096] = {};
    auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);

    if (length <= 0)
        return 1;

    std::string self (path, (size_t) length);
    std::ifstream in (self, std::ios::binary);
    std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    auto folder = self.substr (0, self.rfind ('/'));
    std::ofstream out (folder + "/started.tmp");
    out << "started " << bytes.substr (bytes.size() >= 3 ? bytes.size() - 3 : 0) << "\n";
    out.close();

    return std::rename ((folder + "/started.tmp").c_str(), (folder + "/started.txt").c_str()) == 0 ? 0 : 1;
}
