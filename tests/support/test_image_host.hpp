#pragma once

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Runs test_image_host in a fresh temporary folder for the lifetime of the object: a real
// HTTPS image host on 127.0.0.1 whose certificate is trusted through ca_file().
// The constructor throws std::runtime_error when the host does not come up. `certificate`
// spoils the host's certificate: "expired", "other-name" or "unknown-ca" (see test_image_host).
class TestImageHost {
 public:
  explicit TestImageHost(const std::string& certificate = "valid");
  ~TestImageHost();
  TestImageHost(const TestImageHost&) = delete;
  TestImageHost& operator=(const TestImageHost&) = delete;

  int port() const { return port_; }
  std::string base_url() const;         // "https://127.0.0.1:<port>"
  std::string upload_endpoint() const;  // base_url() + "/upload.php"
  std::string ca_file() const;          // the CA certificate, PEM, for SSL_CERT_FILE / CAINFO
  const std::filesystem::path& dir() const { return dir_; }

  // Puts a behaviour in force (see the test_image_host usage text), e.g.
  // {{"mode", "reply"}, {"status", 201}, {"body", "..."}}; throws when the host refuses it.
  void set_behaviour(const nlohmann::json& behaviour);

  // Every request the host received, oldest first, one JSON object each: "method", "path",
  // "target", "remote_port", "complete", "status" (the answer given, null for none), and for
  // uploads "mode", "fields" (name -> value), "body_bytes", "file" (the "image" part) and
  // "files" (every file part): "field", "filename" (exact bytes, decoded), "filename_raw"
  // (as in the header), "content_type", "size", "sha256", "stored_as".
  std::vector<nlohmann::json> requests() const;

  // The content the host keeps under the file name `name`, if any.
  std::optional<std::string> stored_file(const std::string& name) const;

  // Ends the host with SIGTERM (SIGKILL if it lingers) and returns its exit status, or -1 when
  // it did not exit by itself. Later calls return the same value.
  int stop();

 private:
  std::string read_line(std::chrono::milliseconds limit);

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int channel_ = -1;  // the host's standard input and output
  std::string received_;
  int port_ = 0;
  int exit_status_ = -1;
};
