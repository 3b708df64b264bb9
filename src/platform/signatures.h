#pragma once
// Authenticode signatures of program files, as far as the publisher rule
// needs them.
#include <string>

struct SignatureFacts {
    bool readable = true;  // the file could be opened (and, by Verify, held)
    bool isSigned = false; // it carries an Authenticode signature
    bool intact = false;   // its bytes are those that were signed (Verify only)
    bool trusted = false;  // its signer chains to a root this machine trusts for code signing (Verify only)
    std::string signer;    // the signer's subject, e.g. "CN=Empresa Uno, O=Empresa Uno"; empty when unsigned
};

class Signatures {
public:
    virtual ~Signatures() = default;
    // Whether a file is signed and by whom, without checking its bytes or its
    // trust. An unsigned file costs a read of its headers, nothing more.
    virtual SignatureFacts Signer(const std::string& path) = 0;
    // Opens the file so that nobody can change, replace or delete it until
    // Release, and reads every fact of its signature from the bytes so held.
    // A file that cannot be opened that way is not readable.
    virtual SignatureFacts Verify(const std::string& path) = 0;
    // Lets go of the file Verify held, if any. Never fails.
    virtual void Release() noexcept = 0;
};
