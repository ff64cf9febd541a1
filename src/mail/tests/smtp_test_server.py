"""A loopback SMTP server for the problem-report mail tests (aiosmtpd).

Usage: smtp_test_server.py FOLDER CERT KEY ACCOUNT PASSWORD MODE [REFUSED]
MODE is "starttls" (STARTTLS offered and required before AUTH), "plain" (no
encryption offered) or "implicit" (TLS from the first byte). REFUSED is a
recipient address answered with 550. Every command's verb goes to
FOLDER/commands.txt, each decoded login to FOLDER/logins.txt, each message to
FOLDER/message-N.eml with its envelope in FOLDER/envelope-N.json. Prints
"port N" once it listens; runs until its standard input closes.
"""
import json
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

folder, cert, key, account, password, mode = sys.argv[1:7]
refused = sys.argv[7] if len(sys.argv) > 7 else ""


def note(name, text):
    with open(os.path.join(folder, name), "a", encoding="utf-8") as out:
        out.write(text + "\n")


class RecordingSMTP(SMTP):
    pass


for verb in ("EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT", "RSET", "NOOP"):
    original = getattr(SMTP, "smtp_" + verb)

    def make(original, verb):
        async def recorded(self, arg):
            note("commands.txt", verb)
            return await original(self, arg)
        return recorded

    setattr(RecordingSMTP, "smtp_" + verb, make(original, verb))


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if refused and address == refused:
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        with open(os.path.join(folder, "message-%d.eml" % self.count), "wb") as out:
            out.write(envelope.original_content or envelope.content)
        with open(os.path.join(folder, "envelope-%d.json" % self.count), "w") as out:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos}, out)
        return "250 Message accepted"


def authenticate(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        login = auth_data.login.decode("utf-8", "replace")
        note("logins.txt", login)
        if auth_data.login == account.encode() and auth_data.password == password.encode():
            return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


class TestController(Controller):
    def factory(self):
        return RecordingSMTP(self.handler, **self.SMTP_kwargs)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
kwargs = dict(authenticator=authenticate, auth_require_tls=True)
if mode == "starttls":
    kwargs.update(tls_context=context, require_starttls=True)
elif mode == "implicit":
    # The whole connection is TLS; aiosmtpd's own check knows STARTTLS only.
    kwargs.update(ssl_context=context, auth_require_tls=False)
controller = TestController(Handler(), hostname="127.0.0.1", port=port, **kwargs)
controller.start()
print("port %d" % port, flush=True)
sys.stdin.read()
controller.stop()
