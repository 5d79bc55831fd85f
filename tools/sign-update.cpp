// Signs a release archive for the update feed.
//   sign-update --generate SECRET_KEY_FILE   makes a key pair, writes the secret key to the file
//                                            (readable by its owner only), prints the public key
//   sign-update SECRET_KEY_FILE ARCHIVE      prints the archive's signature and its length
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/UpdateSigning.h"

int main(int argc, char** argv) {
    using mac::sim::UpdateSigning::generateKeyPair;
    using mac::sim::UpdateSigning::signFile;
    if (argc == 3 && std::string(argv[1]) == "--generate") {
        auto pair = generateKeyPair();
        int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (pair.secretKey.empty() || fd < 0) {
            std::fprintf(stderr, "sign-update: cannot create %s (it must not exist yet)\n", argv[2]);
            return 1;
        }
        std::string line = pair.secretKey + "\n";
        bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
        ::close(fd);
        if (!written)
            return 1;
        std::printf("%s\n", pair.publicKey.c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: sign-update --generate SECRET_KEY_FILE | sign-update SECRET_KEY_FILE ARCHIVE\n");
        return 2;
    }
    std::ifstream keyFile(argv[1]);
    std::string key;
    std::getline(keyFile, key);
    auto signature = signFile(argv[2], key);
    if (!signature) {
        std::fprintf(stderr, "sign-update: cannot sign %s with the key in %s\n", argv[2], argv[1]);
        return 1;
    }
    std::error_code ec;
    std::printf("signature %s\nlength %ju\n", signature->c_str(),
                std::uintmax_t(std::filesystem::file_size(argv[2], ec)));
    return 0;
}
