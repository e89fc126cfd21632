#pragma once
// What the update and feedback tests share: a loopback HTTPS server with a throwaway CA, and a
// signing key pair made with libsodium that writes minisign signatures.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>

#include "quillmark/json.h"

extern char** environ;

namespace quillmark::loopback {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

// Runs a program with arguments; its standard output is read by the caller through `out`, and its
// standard error through `err` when given.
inline pid_t spawn(const std::vector<std::string>& arguments, int* out = nullptr, char** env = environ,
                   int* err = nullptr) {
    int pipe_ends[2] = {-1, -1};
    int err_ends[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        if (pipe(pipe_ends) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    }
    if (err) {
        if (pipe(err_ends) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, err_ends[1], 2);
        posix_spawn_file_actions_addclose(&actions, err_ends[0]);
    }
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(pipe_ends[1]);
        *out = pipe_ends[0];
    }
    if (err) {
        close(err_ends[1]);
        *err = err_ends[0];
    }
    return pid;
}

// One line from a descriptor, without its line break; empty at the end.
inline std::string read_line(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// A throwaway CA and a server certificate for 127.0.0.1, and the server on them.
class LoopbackHttps {
public:
    explicit LoopbackHttps(const fs::path& root) : root_(root) {
        fs::create_directories(root_);
        write_bytes(root_ / "ext.cnf",
                    "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        const std::string dir = root_.string();
        const std::string script =
            "cd '" + dir + "' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
            "-days 2 -subj '/CN=Quillmark Test CA' 2>/dev/null && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
            "-subj '/CN=127.0.0.1' 2>/dev/null && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
            "-extfile ext.cnf 2>/dev/null";
        if (std::system(script.c_str()) != 0) return;
        int out = -1;
        const char* source = std::getenv("QUILLMARK_SOURCE_DIR");
        const fs::path server = fs::path(source ? source : ".") / "tests/support/loopback_https_server.py";
        pid_ = spawn({"python3", server.string(), dir, dir + "/server.pem", dir + "/server.key"}, &out);
        if (pid_ <= 0) return;
        port_ = std::atoi(read_line(out).c_str());
        close(out);
        write_routes();
    }
    ~LoopbackHttps() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    LoopbackHttps(const LoopbackHttps&) = delete;
    LoopbackHttps& operator=(const LoopbackHttps&) = delete;

    bool running() const { return pid_ > 0 && port_ > 0; }
    std::string ca_file() const { return (root_ / "ca.pem").string(); }
    std::string url(std::string_view path) const { return "https://127.0.0.1:" + std::to_string(port_) + std::string(path); }
    int port() const { return port_; }

    // Serves `reply` ({"status", "body" or "body_file", "headers", "omit_length", "declare_length", "delay"}) at `path`.
    void route(const std::string& path, Json reply) {
        routes_[path] = std::move(reply);
        write_routes();
    }
    // Serves bytes kept in a file of the server's folder.
    void route_bytes(const std::string& path, std::string_view bytes, Json reply = Json::object()) {
        const std::string name = "body-" + std::to_string(files_++);
        write_bytes(root_ / name, bytes);
        reply["body_file"] = name;
        route(path, std::move(reply));
    }
    // The requests received so far, oldest first.
    std::vector<Json> requests() const {
        std::vector<Json> out;
        std::ifstream in(root_ / "requests.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
        return out;
    }

private:
    void write_routes() {
        write_bytes(root_ / "routes.json.tmp", dump_json(routes_));
        fs::rename(root_ / "routes.json.tmp", root_ / "routes.json");
    }
    fs::path root_;
    pid_t pid_ = -1;
    int port_ = 0;
    int files_ = 0;
    Json routes_ = Json::object();
};

// A minisign key pair made with libsodium.
struct SigningKey {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    std::string key_id;  // 8 bytes

    SigningKey() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(public_key, secret_key);
        key_id.resize(8);
        randombytes_buf(key_id.data(), key_id.size());
    }

    // The program's one-line form of the public key: base64 of the two-line key file.
    std::string one_line() const {
        const std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(public_key), sizeof public_key);
        return base64("untrusted comment: minisign public key\n" + base64(raw) + "\n");
    }

    // A signature file over `data`; `algorithm` "ED" signs the BLAKE2b-512 of the data, "Ed" the data.
    std::string signature_file(std::string_view data, std::string_view trusted_comment, std::string_view algorithm = "ED",
                               std::optional<std::string> claimed_key_id = std::nullopt) const {
        std::string message(data);
        if (algorithm == "ED") {
            unsigned char digest[64];
            crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                               nullptr, 0);
            message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
        }
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret_key);
        const std::string signed_comment = signature + std::string(trusted_comment);
        std::string global(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(global.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(), secret_key);
        return "untrusted comment: signature from minisign secret key\n" +
               base64(std::string(algorithm) + claimed_key_id.value_or(key_id) + signature) + "\ntrusted comment: " +
               std::string(trusted_comment) + "\n" + base64(global) + "\n";
    }

    // The manifest's form: base64 of the signature file.
    std::string manifest_signature(std::string_view data, std::string_view version) const {
        return base64(signature_file(data, "timestamp:1700000000\tversion:" + std::string(version)));
    }
};

// The smallest file the loader takes for this build's program: a 64-bit x86-64 ELF header and some bytes.
inline std::string elf_program(std::string_view tail) {
    std::string bytes(64, '\0');
    bytes.replace(0, 4, "\x7f" "ELF");
    bytes[4] = 2;   // 64-bit
    bytes[5] = 1;   // little-endian
    bytes[6] = 1;   // version
    bytes[16] = 2;  // an executable
    bytes[18] = 62; // x86-64
    return bytes + std::string(tail);
}

}  // namespace quillmark::loopback
