#pragma once
// Environment variables changed for the length of a test and put back as they were afterwards.
#include <QByteArray>
#include <QString>

#include <map>
#include <utility>

namespace pylondex::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const char* name, const QString& value);
  void Unset(const char* name);

 private:
  void Save(const char* name);

  std::map<QByteArray, std::pair<bool, QByteArray>> saved_;  // name -> (was set, value)
};

}  // namespace pylondex::testing
