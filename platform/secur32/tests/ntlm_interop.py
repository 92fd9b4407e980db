#!/usr/bin/python3
"""The other side of an NTLM handshake with our SSPI peer, played by python3-ntlm-auth.

ntlm_interop.py PEER check-client DOMAIN USER PASSWORD ACCOUNT_PASSWORD
    Runs the peer as the client with DOMAIN, USER and PASSWORD, answers its NEGOTIATE with a
    CHALLENGE and recomputes the NTLMv2 response of its AUTHENTICATE with ntlm-auth from
    ACCOUNT_PASSWORD, as an acceptor holding that password would. Prints "verdict match" or
    "verdict mismatch".
ntlm_interop.py PEER check-server DOMAIN USER PASSWORD
    Runs the peer as the server and ntlm-auth's client against it; DOMAIN "computer" takes the
    NetBIOS domain our CHALLENGE names. Prints "verdict XXXXXXXX", the status of our server's
    last leg.

Exits 1 with a reason on standard error when a message is not what NTLM prescribes.
"""
import os
import struct
import subprocess
import sys
import tempfile

# MD4 lives in OpenSSL's legacy provider, which OpenSSL 3 loads only when told to; this must
# happen before anything loads hashlib.
_OPENSSL_CONFIG = """openssl_conf = init
[init]
providers = providers
[providers]
default = on
legacy = on
[on]
activate = 1
"""
with tempfile.NamedTemporaryFile("w", suffix=".cnf", delete=False) as _config:
    _config.write(_OPENSSL_CONFIG)
os.environ["OPENSSL_CONF"] = _config.name

import hashlib  # noqa: E402
import hmac  # noqa: E402

from ntlm_auth.compute_response import ComputeResponse, get_windows_timestamp  # noqa: E402
from ntlm_auth.constants import AvId, NegotiateFlags as F  # noqa: E402
from ntlm_auth.messages import ChallengeMessage, TargetInfo  # noqa: E402
from ntlm_auth.ntlm import NtlmContext  # noqa: E402
from ntlm_auth.rc4 import ARC4  # noqa: E402

SIGNATURE = b"NTLMSSP\0"


def fail(reason):
    sys.stderr.write("interop: %s\n" % reason)
    sys.exit(1)


class Peer:
    def __init__(self, peer, args):
        self.process = subprocess.Popen([peer, "--w32-role=NtlmPeer"] + args,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)

    def receive(self):
        """The peer's status and token of one leg."""
        status = self.process.stdout.readline().strip()
        token = bytes.fromhex(self.process.stdout.readline().strip())
        if not status.startswith("status "):
            fail("the peer sent no status line (%r)" % status)
        return status[len("status "):], token

    def send(self, token):
        self.process.stdin.write(token.hex() + "\n")
        self.process.stdin.flush()

    def finish(self):
        self.process.stdin.close()
        return self.process.wait(timeout=30)


def field(message, at):
    length, _, offset = struct.unpack_from("<HHI", message, at)
    if offset + length > len(message):
        fail("a field at %d points past the message" % at)
    return message[offset:offset + length]


def build_challenge(negotiate_flags, server_challenge, target_info):
    offered = F.NTLMSSP_NEGOTIATE_UNICODE | F.NTLMSSP_REQUEST_TARGET | F.NTLMSSP_NEGOTIATE_NTLM \
        | F.NTLMSSP_NEGOTIATE_ALWAYS_SIGN | F.NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY \
        | F.NTLMSSP_NEGOTIATE_VERSION | F.NTLMSSP_NEGOTIATE_128 | F.NTLMSSP_NEGOTIATE_KEY_EXCH \
        | F.NTLMSSP_NEGOTIATE_56
    flags = (negotiate_flags & offered) | F.NTLMSSP_NEGOTIATE_TARGET_INFO \
        | F.NTLMSSP_TARGET_TYPE_SERVER
    name = "INTEROP".encode("utf-16-le")
    info = target_info.pack()
    header = SIGNATURE + struct.pack("<IHHIIQ", 2, len(name), len(name), 56, flags, 0)
    header = header[:24] + server_challenge + b"\0" * 8
    header += struct.pack("<HHI", len(info), len(info), 56 + len(name))
    header += b"\x06\x01\xb1\x1d\0\0\0\x0f"
    return header + name + info


def check_client(peer, domain, user, password, account_password):
    side = Peer(peer, ["client", domain, user, password])
    status, negotiate = side.receive()
    if status != "00090312" or negotiate[:8] != SIGNATURE or negotiate[8] != 1:
        fail("the first leg gave %s and no NEGOTIATE message" % status)
    negotiate_flags = struct.unpack_from("<I", negotiate, 12)[0]
    if not negotiate_flags & F.NTLMSSP_NEGOTIATE_UNICODE:
        fail("the client offers no Unicode")

    server_challenge = os.urandom(8)
    timestamp = get_windows_timestamp()
    info = TargetInfo()
    info[AvId.MSV_AV_NB_DOMAIN_NAME] = "INTEROP".encode("utf-16-le")
    info[AvId.MSV_AV_NB_COMPUTER_NAME] = "INTEROP".encode("utf-16-le")
    info[AvId.MSV_AV_TIMESTAMP] = timestamp
    challenge = build_challenge(negotiate_flags, server_challenge, info)
    ChallengeMessage(challenge)  # the message must be one ntlm-auth reads
    side.send(challenge)
    status, authenticate = side.receive()
    if side.finish() != 0 or status != "00000000":
        fail("the client's last leg gave %s" % status)

    if authenticate[:8] != SIGNATURE or authenticate[8] != 3:
        fail("no AUTHENTICATE message")
    lm = field(authenticate, 12)
    nt = field(authenticate, 20)
    sent_domain = field(authenticate, 28).decode("utf-16-le")
    sent_user = field(authenticate, 36).decode("utf-16-le")
    session_key = field(authenticate, 52)
    flags = struct.unpack_from("<I", authenticate, 60)[0]
    if (sent_domain, sent_user) != (domain, user):
        fail("the message names %r in %r" % (sent_user, sent_domain))
    for text in (password.encode(), password.encode("utf-16-le")):
        if text in negotiate + authenticate:
            fail("the password travels in a token")
    temp = nt[16:]
    if len(nt) < 44 or temp[:2] != b"\x01\x01":
        fail("no NTLMv2 response")
    if temp[8:16] != timestamp or lm != b"\0" * 24:
        fail("the response does not take the server's time, or sends an LM response with it")
    signed_info = TargetInfo()
    signed_info.unpack(temp[28:])
    flags_pair = signed_info[AvId.MSV_AV_FLAGS]
    if not flags_pair or not struct.unpack("<I", flags_pair)[0] & 2:
        fail("the response promises no MIC")

    expected, base_key = ComputeResponse._get_NTLMv2_response(
        user, account_password, domain, server_challenge, temp[16:24], timestamp, signed_info)
    if expected == nt:
        exported = ARC4(base_key).update(session_key) \
            if flags & F.NTLMSSP_NEGOTIATE_KEY_EXCH else base_key
        unsigned = authenticate[:72] + b"\0" * 16 + authenticate[88:]
        mic = hmac.new(exported, negotiate + challenge + unsigned, hashlib.md5).digest()
        if mic != authenticate[72:88]:
            fail("the MIC does not bind the three messages")
    print("verdict %s" % ("match" if expected == nt else "mismatch"))


def check_server(peer, domain, user, password):
    side = Peer(peer, ["server"])
    client = NtlmContext(user, password, domain=None, workstation="INTEROP",
                         ntlm_compatibility=3)
    side.send(client.step())
    status, challenge = side.receive()
    if status != "00090312":
        fail("the server's first leg gave %s" % status)
    parsed = ChallengeMessage(challenge)
    computer = parsed.target_info[AvId.MSV_AV_NB_DOMAIN_NAME]
    if not computer or parsed.target_info[AvId.MSV_AV_TIMESTAMP] is None:
        fail("the CHALLENGE names no domain or states no time")
    client.domain = computer.decode("utf-16-le") if domain == "computer" else domain
    side.send(client.step(challenge))
    status, _ = side.receive()
    side.finish()
    print("verdict %s" % status)


def main():
    try:
        peer, mode = sys.argv[1], sys.argv[2]
        if mode == "check-client":
            check_client(peer, *sys.argv[3:7])
        elif mode == "check-server":
            check_server(peer, *sys.argv[3:6])
        else:
            fail("unknown mode %s" % mode)
    finally:
        os.unlink(_config.name)


if __name__ == "__main__":
    main()
