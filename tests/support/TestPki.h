// Throwaway certificates for TLS tests, made once per test program with the
// openssl command in a temporary folder that goes at exit: a CA, a server
// chain for localhost, 127.0.0.1 and ::1, a CA-signed certificate for
// another host name, and a self-signed one for localhost that no CA vouches
// for. No key ever leaves the folder.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/TempDir.h"

namespace zel {
namespace testing_support {

struct TestPki {
  std::string ca_file;
  std::string server_chain, server_key;        // localhost, 127.0.0.1, ::1
  std::string wrong_host_chain, wrong_host_key;  // other.invalid
  std::string untrusted_chain, untrusted_key;    // self-signed localhost
};

inline const TestPki& GetTestPki() {
  static TempDir dir;
  static const TestPki pki = [] {
    const std::string d = dir.Path();
    auto run = [](const std::string& command) {
      if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("openssl failed: " + command);
    };
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    run("openssl req -x509" + key + " -keyout " + d + "/ca.key -out " + d +
        "/ca.pem -days 2 -subj '/CN=Loopback Test CA'"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
    auto issue = [&](const std::string& name, const std::string& san) {
      dir.Write(name + ".ext", "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n"
                               "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
      run("openssl req" + key + " -keyout " + d + "/" + name + ".key -out " + d + "/" + name +
          ".csr -subj '/CN=" + name + "'");
      run("openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/ca.pem -CAkey " + d +
          "/ca.key -CAcreateserial -days 2 -out " + d + "/" + name + ".pem -extfile " + d + "/" + name +
          ".ext");
    };
    issue("server", "DNS:localhost,IP:127.0.0.1,IP:::1");
    issue("wronghost", "DNS:other.invalid");
    run("openssl req -x509" + key + " -keyout " + d + "/untrusted.key -out " + d +
        "/untrusted.pem -days 2 -subj '/CN=localhost' -addext subjectAltName=DNS:localhost,IP:127.0.0.1");
    TestPki p;
    p.ca_file = d + "/ca.pem";
    p.server_chain = d + "/server.pem";
    p.server_key = d + "/server.key";
    p.wrong_host_chain = d + "/wronghost.pem";
    p.wrong_host_key = d + "/wronghost.key";
    p.untrusted_chain = d + "/untrusted.pem";
    p.untrusted_key = d + "/untrusted.key";
    return p;
  }();
  return pki;
}

}  // namespace testing_support
}  // namespace zel
