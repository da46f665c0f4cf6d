#!/usr/bin/env python3
"""A development collector for the game's analytics: PostHog's batch capture contract on
127.0.0.1, with every event written to an SQLite file.

It is for tests and for watching one's own plays, not a production backend: it listens on this
machine only, has no TLS, and keeps everything in one file.

    POST /batch/   {"api_key": "...", "batch": [{"event", "distinct_id", "properties",
                                                  "timestamp", "uuid"}, ...]}
                   200 {"status": 1} once every event of the request is stored;
                   400 for a body that is not that shape (nothing is stored), 401 without the
                   key, 413 for a body over --max-body.
    GET  /         the latest events as text.

An event keeps one row per uuid: a resend of the same uuid (the client retrying after a crash)
only counts a further receipt, as the real service de-duplicates on it.

Only Python's standard library is used.
"""

import argparse
import datetime
import gzip
import http.server
import json
import os
import sqlite3
import sys
import threading
import time
import uuid as uuidlib

SCHEMA = """
CREATE TABLE IF NOT EXISTS events (
  uuid TEXT PRIMARY KEY NOT NULL,
  event TEXT NOT NULL,
  distinct_id TEXT NOT NULL,
  timestamp TEXT NOT NULL,
  properties TEXT NOT NULL,
  received_at TEXT NOT NULL,
  receipts INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  received_at TEXT NOT NULL,
  events INTEGER NOT NULL,
  status INTEGER NOT NULL
);
"""

DEFAULT_MAX_BODY = 20 * 1024 * 1024


class BadRequest(Exception):
    """A request body that does not follow the batch contract."""


def now_iso():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds")


def check_event(index, event):
    """The event as a stored row, or BadRequest naming what is wrong with it."""
    where = "batch[%d]" % index
    if not isinstance(event, dict):
        raise BadRequest(where + " is not an object")
    name = event.get("event")
    if not isinstance(name, str) or not name:
        raise BadRequest(where + " has no 'event' name")
    properties = event.get("properties", {})
    if properties is None:
        properties = {}
    if not isinstance(properties, dict):
        raise BadRequest(where + ".properties is not an object")
    distinct = event.get("distinct_id", properties.get("distinct_id"))
    if isinstance(distinct, (int, float)) and not isinstance(distinct, bool):
        distinct = str(distinct)
    if not isinstance(distinct, str) or not distinct:
        raise BadRequest(where + " has no 'distinct_id'")
    stamp = event.get("timestamp")
    if stamp is None:
        stamp = now_iso()
    elif not isinstance(stamp, str):
        raise BadRequest(where + ".timestamp is not text")
    else:
        try:
            parsed = datetime.datetime.fromisoformat(stamp.replace("Z", "+00:00"))
        except ValueError:
            raise BadRequest(where + ".timestamp is not ISO 8601: %r" % stamp) from None
        if parsed.tzinfo is None:
            raise BadRequest(where + ".timestamp has no time zone: %r" % stamp)
    ident = event.get("uuid")
    if ident is None:
        ident = str(uuidlib.uuid4())
    else:
        try:
            ident = str(uuidlib.UUID(str(ident)))
        except ValueError:
            raise BadRequest(where + ".uuid is not a UUID: %r" % ident) from None
    return (ident, name, distinct, stamp, json.dumps(properties, separators=(",", ":")))


def parse_body(raw, required_key):
    """The rows of a request body; BadRequest or PermissionError when it must be refused."""
    try:
        body = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        raise BadRequest("the body is not JSON: %s" % error) from None
    if not isinstance(body, dict):
        raise BadRequest("the body is not an object")
    key = body.get("api_key")
    if not isinstance(key, str) or not key:
        raise PermissionError("no api_key")
    if required_key is not None and key != required_key:
        raise PermissionError("wrong api_key")
    batch = body.get("batch")
    if not isinstance(batch, list):
        raise BadRequest("'batch' is not a list")
    return [check_event(i, event) for i, event in enumerate(batch)]


class Store:
    """The SQLite file, shared by the request threads."""

    def __init__(self, path):
        self._lock = threading.Lock()
        self._db = sqlite3.connect(path, check_same_thread=False, isolation_level=None)
        self._db.execute("PRAGMA journal_mode=WAL")
        self._db.executescript(SCHEMA)

    def add(self, rows):
        received = now_iso()
        with self._lock:
            self._db.execute("BEGIN IMMEDIATE")
            try:
                for row in rows:
                    self._db.execute(
                        "INSERT INTO events (uuid, event, distinct_id, timestamp, properties, "
                        "received_at) VALUES (?, ?, ?, ?, ?, ?) "
                        "ON CONFLICT(uuid) DO UPDATE SET receipts = receipts + 1",
                        row + (received,))
                self._db.execute("COMMIT")
            except BaseException:
                self._db.execute("ROLLBACK")
                raise

    def log_request(self, count, status):
        with self._lock:
            self._db.execute(
                "INSERT INTO requests (received_at, events, status) VALUES (?, ?, ?)",
                (now_iso(), count, status))

    def latest(self, limit):
        with self._lock:
            return self._db.execute(
                "SELECT timestamp, event, distinct_id, properties, receipts FROM events "
                "ORDER BY timestamp DESC, rowid DESC LIMIT ?", (limit,)).fetchall()


class Script:
    """Answers given to the first batch requests, in order (tests): an HTTP status, 'garbage'
    (bytes that are not HTTP, then the connection closes) or 'bad-json' (the events are stored and
    the 200 answer's body is not JSON). Afterwards every request is served normally."""

    def __init__(self, text):
        self._lock = threading.Lock()
        self._steps = [s.strip() for s in text.split(",") if s.strip()] if text else []
        for step in self._steps:
            if step not in ("garbage", "bad-json") and not step.isdigit():
                raise ValueError("unknown --reply step %r" % step)

    def next(self):
        with self._lock:
            return self._steps.pop(0) if self._steps else None


def say(text):
    print("collector: " + text, flush=True)


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "cargoroad-collector"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def answer(self, status, payload, content_type="application/json"):
        data = payload if isinstance(payload, bytes) else json.dumps(payload).encode()
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            # The client went away (killed, timed out): what was stored stays stored.
            self.close_connection = True

    def do_GET(self):  # noqa: N802 - the base class's name
        if self.path not in ("/", "/events"):
            self.answer(404, {"detail": "not found"})
            return
        lines = []
        for stamp, event, distinct, properties, receipts in self.server.store.latest(100):
            lines.append("%s  %-13s %s  %s%s" % (stamp, event, distinct[:8], properties,
                                                 "" if receipts == 1 else "  (x%d)" % receipts))
        self.answer(200, ("\n".join(lines) + "\n").encode(), "text/plain; charset=utf-8")

    def do_POST(self):  # noqa: N802 - the base class's name
        path = self.path.split("?", 1)[0]
        if path not in ("/batch", "/batch/"):
            self.answer(404, {"detail": "only /batch/ is served here"})
            return
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            self.answer(411, {"detail": "a Content-Length is needed"})
            return
        if length < 0 or length > self.server.max_body:
            self.close_connection = True
            self.server.store.log_request(0, 413)
            self.answer(413, {"detail": "the body is over %d bytes" % self.server.max_body})
            return
        raw = self.rfile.read(length)
        if self.headers.get("Content-Encoding", "").lower() == "gzip":
            try:
                raw = gzip.decompress(raw)
            except (OSError, EOFError):
                self.answer(400, {"detail": "the gzip body does not decompress"})
                return
        try:
            rows = parse_body(raw, self.server.key)
        except PermissionError as error:
            self.server.store.log_request(0, 401)
            say("refused a request: %s" % error)
            self.answer(401, {"detail": str(error)})
            return
        except BadRequest as error:
            self.server.store.log_request(0, 400)
            say("refused a request: %s" % error)
            self.answer(400, {"type": "validation_error", "detail": str(error)})
            return
        say("received %d events" % len(rows))
        while self.server.hold_file and os.path.exists(self.server.hold_file):
            time.sleep(0.01)
        step = self.server.script.next()
        if step == "garbage":
            self.server.store.log_request(len(rows), 0)
            self.close_connection = True
            self.wfile.write(b"this is not HTTP\r\n\r\n")
            return
        if step is not None and step != "bad-json" and int(step) != 200:
            self.server.store.log_request(len(rows), int(step))
            self.answer(int(step), {"detail": "scripted answer"})
            return
        self.server.store.add(rows)
        self.server.store.log_request(len(rows), 200)
        for ident, name, distinct, _stamp, properties in rows:
            say("stored %s %s from %s %s" % (name, ident, distinct[:8], properties[:120]))
        if step == "bad-json":
            self.answer(200, b"{this is not json", "application/json")
        else:
            self.answer(200, {"status": 1})


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--db", default="collector.sqlite3", help="the SQLite file of events")
    parser.add_argument("--port", type=int, default=8000, help="the port on 127.0.0.1 (0: any)")
    parser.add_argument("--port-file", help="write the port taken to this file")
    parser.add_argument("--key", help="the only api_key accepted (default: any non-empty one)")
    parser.add_argument("--max-body", type=int, default=DEFAULT_MAX_BODY,
                        help="the largest body accepted, in bytes (default 20 MB)")
    parser.add_argument("--reply", default="", help="scripted answers to the first requests, "
                        "comma-separated: an HTTP status, garbage or bad-json (tests)")
    parser.add_argument("--hold-file", help="hold every request while this file exists (tests)")
    args = parser.parse_args(argv)
    try:
        script = Script(args.reply)
    except ValueError as error:
        parser.error(str(error))
    # Loopback only, whatever the arguments: this is a tool for one machine.
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.store = Store(args.db)
    server.key = args.key
    server.max_body = args.max_body
    server.script = script
    server.hold_file = args.hold_file
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as out:
            out.write("%d\n" % port)
        os.replace(args.port_file + ".tmp", args.port_file)
    say("listening on http://127.0.0.1:%d (events in %s)" % (port, args.db))
    try:
        server.serve_forever(poll_interval=0.05)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
