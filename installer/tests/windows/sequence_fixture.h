// The machine laid out for one run of the installation sequence and cleared after it: an
// installation folder without programs, a Java runtime folder with its java.security and a
// conflicting library, the installation key, and none of the product's services.
#pragma once

#include "conformance.h"

#include <string>

class SequenceFixture {
  public:
    // The folders lie in a scratch folder named after the case.
    explicit SequenceFixture(const char* name);
    ~SequenceFixture();
    SequenceFixture(const SequenceFixture&) = delete;
    SequenceFixture& operator=(const SequenceFixture&) = delete;

    // Both without a backslash at their end.
    const std::string& InstallDir() const { return installDir_; }
    const std::string& JreHome() const { return jreHome_; }

    std::string JavaSecurityPath() const;
    // The conflicting library as laid out (upper case, read-only) and where it must go.
    std::string ConflictingLibraryPath() const;
    std::string MovedLibraryPath() const;

    static const char* const productServices[4];
    static const char installationKey[];
    static const char originalJavaSecurity[];

  private:
    void CreateInstallationKey();
    void RemoveInstallationKey();
    void RemoveProductServices(const char* when);

    conformance::ScratchFolder root_;
    std::string installDir_;
    std::string jreHome_;
    bool createdProductKey_ = false;
    bool createdInstallationKey_ = false;
};
