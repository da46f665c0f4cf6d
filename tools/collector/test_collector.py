"""The development collector against the batch contract, over real HTTP on 127.0.0.1."""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


def event(n, **changes):
    item = {"event": "level_start", "distinct_id": "d0000000-0000-4000-8000-000000000001",
            "properties": {"level_number": str(n), "level_count": n},
            "timestamp": "2026-05-01T12:00:%02d.000Z" % n,
            "uuid": "00000000-0000-4000-8000-%012d" % n}
    item.update(changes)
    return item


class CollectorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="collector-test-")
        cls.db = os.path.join(cls.dir, "events.sqlite3")
        port_file = os.path.join(cls.dir, "port")
        cls.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "collector.py"), "--db", cls.db, "--port", "0",
             "--port-file", port_file, "--key", "phc_test", "--max-body", "4000"],
            stdout=subprocess.DEVNULL)
        for _ in range(500):
            if os.path.exists(port_file):
                break
            time.sleep(0.01)
        with open(port_file) as file:
            cls.url = "http://127.0.0.1:%d" % int(file.read())

    @classmethod
    def tearDownClass(cls):
        cls.process.terminate()
        cls.process.wait()
        shutil.rmtree(cls.dir)

    def post(self, body, path="/batch/"):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data=data,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"{}")

    def rows(self):
        db = sqlite3.connect(self.db)
        try:
            return {uuid: (name, receipts, json.loads(props)) for uuid, name, receipts, props in
                    db.execute("SELECT uuid, event, receipts, properties FROM events")}
        finally:
            db.close()

    def test_a_batch_is_stored_once_per_uuid_with_its_properties_in_order(self):
        status, answer = self.post({"api_key": "phc_test", "batch": [event(1), event(2)]})
        self.assertEqual((status, answer), (200, {"status": 1}))
        # The client resends after a crash: the same uuids count a further receipt, no new row.
        status, _ = self.post({"api_key": "phc_test", "batch": [event(2), event(3)]})
        self.assertEqual(status, 200)
        rows = self.rows()
        mine = {k: v for k, v in rows.items() if k.endswith(("0001", "0002", "0003"))}
        self.assertEqual(len(mine), 3)
        self.assertEqual(mine["00000000-0000-4000-8000-000000000002"][1], 2)
        self.assertEqual(mine["00000000-0000-4000-8000-000000000001"][1], 1)
        self.assertEqual(list(mine["00000000-0000-4000-8000-000000000001"][2]),
                         ["level_number", "level_count"])

    def test_requests_outside_the_contract_are_refused_and_store_nothing(self):
        before = len(self.rows())
        cases = [
            ("not JSON", b"{nope", 400),
            ("no key", {"batch": [event(10)]}, 401),
            ("another key", {"api_key": "phc_other", "batch": [event(11)]}, 401),
            ("no batch", {"api_key": "phc_test"}, 400),
            ("an event without a name", {"api_key": "phc_test",
                                         "batch": [event(12), event(13, event="")]}, 400),
            ("no distinct id", {"api_key": "phc_test", "batch": [event(14, distinct_id=None)]},
             400),
            ("a timestamp that is not ISO 8601",
             {"api_key": "phc_test", "batch": [event(15, timestamp="yesterday")]}, 400),
            ("a timestamp without a zone",
             {"api_key": "phc_test", "batch": [event(16, timestamp="2026-05-01T12:00:00")]}, 400),
            ("a uuid that is not one", {"api_key": "phc_test", "batch": [event(17, uuid="x")]},
             400),
            ("properties that are a list",
             {"api_key": "phc_test", "batch": [event(18, properties=[1])]}, 400),
            ("a body over --max-body",
             {"api_key": "phc_test", "batch": [event(19, properties={"pad": "p" * 5000})]}, 413),
        ]
        for label, body, expected in cases:
            with self.subTest(label):
                status, _ = self.post(body)
                self.assertEqual(status, expected)
        self.assertEqual(len(self.rows()), before)
        status, _ = self.post({"api_key": "phc_test", "batch": []}, path="/capture/")
        self.assertEqual(status, 404)

    def test_the_distinct_id_may_come_in_the_properties_and_a_uuid_is_made_when_missing(self):
        item = event(20)
        del item["uuid"]
        distinct = item.pop("distinct_id")
        item["properties"]["distinct_id"] = distinct
        before = len(self.rows())
        status, _ = self.post({"api_key": "phc_test", "batch": [item]})
        self.assertEqual(status, 200)
        self.assertEqual(len(self.rows()), before + 1)

    def test_the_page_lists_the_latest_events(self):
        self.post({"api_key": "phc_test", "batch": [event(30)]})
        with urllib.request.urlopen(self.url + "/") as answer:
            text = answer.read().decode()
        self.assertIn('"level_number":"30"', text)


if __name__ == "__main__":
    unittest.main()
