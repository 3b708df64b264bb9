#pragma once
// Authenticode signatures of program files, as far as the publisher rule
// needs them.
#include <string>

struct SignatureFacts {
    bool readable = true;  // the file could be read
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
    // Every fact of the signature of the file Files holds (Files::Hold),
    // read through that hold: the signer, the digest and the trust all come
    // from the one version held. Not readable when nothing is held.
    virtual SignatureFacts VerifyHeld() = 0;
    // Every fact of a file's signature, read from one opening of it that
    // nobody may change meanwhile.
    virtual SignatureFacts Verify(const std::string& path) = 0;
};
