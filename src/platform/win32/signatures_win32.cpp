// Authenticode facts of a program file. The file stays open, shared for
// reading only, while its facts are read, so every fact comes from the same
// bytes. WinVerifyTrust checks the digest; the trust comes from a chain
// built for code signing and the Authenticode chain policy, because some
// WinVerifyTrust implementations accept a signer they cannot chain to any
// trusted root.
#include "platform/win32/win32_platform.h"

#include <cstring>

#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

namespace {

// The entry points of crypt32 and wintrust, loaded together on first use and
// kept until the process ends.
enum Entry {
    QueryObject, MsgGetParam, MsgClose, CloseStore, SubjectCertificate, FreeCertificate,
    NameString, GetChain, ChainPolicy, FreeChain, VerifyTrust, kEntries
};
constexpr const char* kEntryNames[kEntries] = {
    "CryptQueryObject", "CryptMsgGetParam", "CryptMsgClose", "CertCloseStore",
    "CertGetSubjectCertificateFromStore", "CertFreeCertificateContext", "CertGetNameStringW",
    "CertGetCertificateChain", "CertVerifyCertificateChainPolicy", "CertFreeCertificateChain",
    "WinVerifyTrust"};

struct CryptoEntries {
    SystemLibrary crypt32{"crypt32.dll"};
    SystemLibrary wintrust{"wintrust.dll"};
    FARPROC entries[kEntries];
    CryptoEntries() {
        for (int i = 0; i < kEntries; ++i)
            entries[i] = (i == VerifyTrust ? wintrust : crypt32).Entry<FARPROC>(kEntryNames[i]);
    }
};

FARPROC CryptoEntry(Entry e) {
    static const CryptoEntries loaded;
    return loaded.entries[e];
}

template <class F>
F Crypto(Entry e) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(CryptoEntry(e)));
}
#define CRYPTO(name, entry) Crypto<decltype(&name)>(entry)

void CloseStoreOf(HCERTSTORE store) { CRYPTO(CertCloseStore, CloseStore)(store, 0); }
void CloseMessageOf(HCRYPTMSG message) { CRYPTO(CryptMsgClose, MsgClose)(message); }
void FreeCertificateOf(PCCERT_CONTEXT certificate) {
    CRYPTO(CertFreeCertificateContext, FreeCertificate)(certificate);
}
void FreeChainOf(PCCERT_CHAIN_CONTEXT chain) { CRYPTO(CertFreeCertificateChain, FreeChain)(chain); }
// The crypto handles, each given back with its owner.
using CertStore = Owned<HCERTSTORE, CloseStoreOf>;
using CryptMessage = Owned<HCRYPTMSG, CloseMessageOf>;
using Certificate = Owned<PCCERT_CONTEXT, FreeCertificateOf>;
using Chain = Owned<PCCERT_CHAIN_CONTEXT, FreeChainOf>;

// Where the program file's headers place its certificate table, where an
// Authenticode signature lives: its offset in the file and its size; false
// when there is none. Read with plain file calls: an unsigned program loads
// no crypto library.
bool CertificateTable(HANDLE file, DWORD& at, DWORD& size) {
    // The headers of any program made by a usual linker fit in its first 4 KiB.
    // On the heap: the stack takes no frame of a page or more.
    std::string buffer(4096, '\0');
    const char* head = buffer.data();
    DWORD got = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file, &buffer[0], DWORD(buffer.size()), &got, nullptr) || got < sizeof(IMAGE_DOS_HEADER))
        return false;
    // The headers are copied out: the file says where they are, at any offset.
    WORD magic;
    DWORD pe;
    std::memcpy(&magic, head, sizeof magic);
    std::memcpy(&pe, head + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof pe);
    if (magic != IMAGE_DOS_SIGNATURE || got < sizeof(IMAGE_NT_HEADERS64) ||
        pe > got - sizeof(IMAGE_NT_HEADERS64))
        return false;
    union {
        IMAGE_NT_HEADERS32 nt32;
        IMAGE_NT_HEADERS64 nt64;
    } nt;
    std::memcpy(&nt, head + pe, sizeof nt);
    const IMAGE_NT_HEADERS32& nt32 = nt.nt32;
    const IMAGE_NT_HEADERS64& nt64 = nt.nt64;
    if (nt32.Signature != IMAGE_NT_SIGNATURE) return false;
    // The optional header's fields before the data directories differ in
    // size between 32- and 64-bit programs.
    const bool is64 = nt32.OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    const DWORD count = is64 ? nt64.OptionalHeader.NumberOfRvaAndSizes
                             : nt32.OptionalHeader.NumberOfRvaAndSizes;
    const IMAGE_DATA_DIRECTORY directory =
        (is64 ? nt64.OptionalHeader.DataDirectory
              : nt32.OptionalHeader.DataDirectory)[IMAGE_DIRECTORY_ENTRY_SECURITY];
    at = directory.VirtualAddress;  // for this table, an offset in the file
    size = directory.Size;
    return count > IMAGE_DIRECTORY_ENTRY_SECURITY && at != 0 && size > 8;
}

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The signer's certificate and the store of certificates the signature carries.
struct SignerCertificate {
    CertStore store;
    CryptMessage message;
    Certificate certificate;
};

// The signature as it lies in the open file's certificate table: its first
// entry's PKCS #7 data, read from the same handle as everything else.
bool FindSigner(HANDLE file, DWORD at, DWORD size, SignerCertificate& signer) {
    constexpr DWORD kMost = 1 << 20;  // no signature is bigger
    if (size > kMost) return false;
    std::string table(size, '\0');
    DWORD got = 0;
    if (SetFilePointer(file, LONG(at), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file, &table[0], size, &got, nullptr) || got != size)
        return false;
    // WIN_CERTIFICATE: its length, revision and type, then the signature.
    DWORD length;
    WORD type;
    std::memcpy(&length, table.data(), sizeof length);
    std::memcpy(&type, table.data() + 6, sizeof type);
    if (type != WIN_CERT_TYPE_PKCS_SIGNED_DATA || length <= 8 || length > size) return false;
    CRYPT_DATA_BLOB blob{length - 8, reinterpret_cast<BYTE*>(&table[8])};
    if (!CRYPTO(CryptQueryObject, QueryObject)(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                                               CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr,
                                               signer.store.out(), signer.message.out(), nullptr))
        return false;
    const auto getParam = CRYPTO(CryptMsgGetParam, MsgGetParam);
    // The signer's issuer and serial number: a few hundred bytes.
    // On the heap, whose blocks are aligned for any structure.
    std::string info(4096, '\0');
    DWORD infoSize = DWORD(info.size());
    if (!getParam(signer.message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, &info[0], &infoSize)) return false;
    *signer.certificate.out() = CRYPTO(CertGetSubjectCertificateFromStore, SubjectCertificate)(
        signer.store.get(), kEncoding, reinterpret_cast<PCERT_INFO>(&info[0]));
    return signer.certificate.get() != nullptr;
}

std::string Subject(PCCERT_CONTEXT certificate) {
    wchar_t name[1024];
    DWORD type = CERT_X500_NAME_STR;
    const DWORD n = CRYPTO(CertGetNameStringW, NameString)(certificate, CERT_NAME_RDN_TYPE, 0,
                                                           &type, name, 1024);
    return n > 1 ? Narrow(name) : std::string();
}

// Whether the file's bytes are those that were signed. Errors about the
// signer's certificate come after the digest has been found right.
bool DigestIntact(HANDLE file, const Utf16& path) {
    WINTRUST_FILE_INFO info{};
    info.cbStruct = sizeof info;
    info.pcwszFilePath = path.c_str();
    info.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &info;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    const auto result = DWORD(CRYPTO(WinVerifyTrust, VerifyTrust)(
        static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data));
    const bool certificateError = (result & 0xFFFFFF00u) == 0x800B0100u &&
                                  result != DWORD(TRUST_E_NOSIGNATURE);
    return result == 0 || certificateError || result == DWORD(TRUST_E_SUBJECT_NOT_TRUSTED);
}

// Whether the signer chains, for code signing, to a root this machine trusts.
bool ChainTrusted(const SignerCertificate& signer) {
    char codeSigning[] = szOID_PKIX_KP_CODE_SIGNING;
    LPSTR usages[] = {codeSigning};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    Chain chain;
    if (!CRYPTO(CertGetCertificateChain, GetChain)(nullptr, signer.certificate.get(), nullptr,
                                                   signer.store.get(), &para, 0, nullptr,
                                                   chain.out()))
        return false;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    return CRYPTO(CertVerifyCertificateChainPolicy, ChainPolicy)(
               CERT_CHAIN_POLICY_AUTHENTICODE, chain.get(), &policy, &status) &&
           status.dwError == 0;
}

// The facts of an open file, every one read from it; with `verify` also
// its digest and trust. `path` names it to WinVerifyTrust, which reads the
// handle.
SignatureFacts FactsOf(HANDLE file, const std::string& path, bool verify) {
    SignatureFacts facts;
    facts.readable = IsHandle(file);
    DWORD at = 0, size = 0;
    facts.isSigned = facts.readable && CertificateTable(file, at, size);
    SignerCertificate signer;
    if (!facts.isSigned || !FindSigner(file, at, size, signer)) return facts;  // unsigned, or damaged
    facts.signer = Subject(signer.certificate.get());
    if (!verify) return facts;
    facts.intact = DigestIntact(file, Widen(path));
    facts.trusted = facts.intact && ChainTrusted(signer);
    return facts;
}

HANDLE OpenToRead(const std::string& path, DWORD sharing) {
    return CreateFileW(Widen(path).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

SignatureFacts Win32Signatures::Signer(const std::string& path) {
    const OwnedHandle file(OpenToRead(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    return FactsOf(file.get(), path, false);
}

SignatureFacts Win32Signatures::VerifyHeld() { return FactsOf(files_.held(), files_.heldPath(), true); }

// Others may read the file meanwhile, nobody may change it.
SignatureFacts Win32Signatures::Verify(const std::string& path) {
    const OwnedHandle file(OpenToRead(path, FILE_SHARE_READ));
    return FactsOf(file.get(), path, true);
}
