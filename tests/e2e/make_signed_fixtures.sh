#!/usr/bin/env bash
# Makes the signed programs of the publisher-rule tests with a throw-away
# test CA, at build time: no key is ever committed, and the CA is trusted
# only inside the tests' own Wine prefix, by the tests themselves.
#   make_signed_fixtures.sh OUT_DIR APP_V1 APP_V2
# Writes into OUT_DIR:
#   ca.der                     the test CA, for the tests to trust
#   v1_uno.exe                 version 1 signed by "Empresa Uno"
#   v1_uno_alterado.exe        the same, then one byte changed
#   v2_uno.exe                 version 2 signed by the same certificate
#   v2_uno_renovado.exe        by a renewed certificate of "Empresa Uno" (new key)
#   v2_dos.exe                 by "Empresa Dos", from the same CA
#   v2_propio.exe              by a self-made certificate named exactly "Empresa Uno"
#   v2_alterado.exe            v2_uno.exe, then one byte changed
#   uno.key, uno.chain         the key and certificates of "Empresa Uno", for the
#                              benchmark to sign its own large programs
set -euo pipefail
out=$1 v1=$2 v2=$3
work=$out.tmp
rm -rf "$work" && mkdir -p "$work"
cd "$work"
cat >x509.cnf <<'CNF'
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
CNF
quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; "$@"; exit 1; }; }
uno="/CN=Empresa Uno/O=Empresa Uno"
quiet openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -config x509.cnf -extensions ca \
    -subj "/CN=CA de pruebas del actualizador" -keyout ca.key -out ca.crt
# A leaf certificate from the test CA: NAME SUBJECT
leaf() {
    quiet openssl req -new -newkey rsa:2048 -nodes -config x509.cnf -subj "$2" -keyout "$1.key" -out "$1.csr"
    quiet openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 -sha256 \
        -extfile x509.cnf -extensions leaf -out "$1.crt"
    cat "$1.crt" ca.crt >"$1.chain"
}
leaf uno "$uno"
leaf renovado "$uno"
leaf dos "/CN=Empresa Dos/O=Empresa Dos"
quiet openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -config x509.cnf -extensions leaf \
    -subj "$uno" -keyout propio.key -out propio.chain
# Signs: CERT IN OUT
sign() { quiet osslsigncode sign -certs "$1.chain" -key "$1.key" -h sha256 -in "$2" -out "$3"; }
# Changes one byte in the middle of the file, well inside its signed bytes.
alter() {
    cp "$1" "$2"
    local at=$(( $(stat -c %s "$2") / 2 ))
    local byte
    byte=$(od -An -tu1 -j "$at" -N1 "$2" | tr -d ' ')
    printf "\\$(printf '%03o' $(( byte ^ 1 )))" | dd of="$2" bs=1 seek="$at" conv=notrunc status=none
}
sign uno "$v1" v1_uno.exe
alter v1_uno.exe v1_uno_alterado.exe
sign uno "$v2" v2_uno.exe
sign renovado "$v2" v2_uno_renovado.exe
sign dos "$v2" v2_dos.exe
sign propio "$v2" v2_propio.exe
alter v2_uno.exe v2_alterado.exe
quiet openssl x509 -in ca.crt -outform DER -out ca.der
rm -rf "$out"
mkdir -p "$out"
mv ca.der v1_uno.exe v1_uno_alterado.exe v2_uno.exe v2_uno_renovado.exe v2_dos.exe v2_propio.exe \
    v2_alterado.exe uno.key uno.chain "$out"/
cd / && rm -rf "$work"
