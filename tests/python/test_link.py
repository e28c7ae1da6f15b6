"""tq20.decode, tq20.Record and tq20.LinkChecker: the instrument's own
sentences read back, faults found where they are, checks that raise."""

from pathlib import Path

import pytest

import tq20

ZEK = b"ALT+01230C+00000L1013+0000XB4\r"


def test_every_protocol_of_the_instrument_reads_back():
    expected = {0: "GARMIN AT", 1: "MAGELLAN", 2: "NORTHSTAR/TRIMBLE", 3: "NORTHSTAR/TRIMBLE", 4: "ZEK",
                5: "MICROAIR"}
    sentences = {
        0: b"#AL +01230T+25D7\r", 1: b"$ZEK+01230T+2515\r", 2: b"ALT 01230\r", 3: b"ALT 01230\r",
        4: ZEK, 5: b"\x02a=01230\x03"}
    for value, sentence in sentences.items():
        (record,) = tq20.decode(sentence)
        assert (record.kind, record.protocol, record.altitude) == ("sentence", expected[value], 1230)
        assert record.raw == sentence and record.offset == 0 and record.bytes == len(sentence)
        assert record.t_ms is None
    assert tq20.decode(b"ALT 01230\r", baud=2400)[0].protocol == "NORTHSTAR"
    assert tq20.decode(b"ALT 01230\r", protocol="TRIMBLE")[0].protocol == "TRIMBLE"


def test_the_guide_sender_decodes_as_zek():
    inst = tq20.Instrument()
    inst.run((Path(__file__).resolve().parents[2] / "docs" / "receiver.tq20").read_text())
    (record,) = tq20.decode(inst.sentence)
    assert (record.kind, record.protocol, record.altitude, record.second_altitude) == ("sentence", "ZEK", 0, 0)


def test_faults_at_their_offsets():
    records = tq20.decode(b"xyz" + b"#AL +01230T+25D8\r" + b"ALT+0123" + ZEK + b"$ZEK+0")
    assert [(r.kind, r.error, r.offset, r.bytes) for r in records] == [
        ("garbage", None, 0, 3), ("error", "checksum", 3, 17), ("error", "truncated", 20, 8),
        ("sentence", None, 28, 30), ("error", "truncated", 58, 6)]
    assert (records[1].checksum, records[1].checksum_computed) == ("D8", "D7")
    assert records[3].second_altitude == 0
    fixed = tq20.decode(b"#AL +01230T+25D7\r", protocol="ZEK")
    assert (fixed[0].kind, fixed[0].error, fixed[0].protocol) == ("error", "format", "GARMIN AT")


def test_the_checker_sums_up_and_raises():
    checker = tq20.LinkChecker(expect_protocol="zek", expect_rate=2, max_errors=1)
    assert [r.kind for r in checker.feed(bytearray(ZEK), 10.0)] == ["sentence"]
    checker.feed(memoryview(ZEK + b"ALT+01230C+00000L1013+0000XB5\r"), 10.5)
    checker.feed(ZEK, 11.0)
    summary = checker.summary
    assert summary["sentences"] == 3 and summary["errors"]["checksum"] == 1
    assert summary["rate_hz"] == pytest.approx(2.0)
    assert summary["interval_ms"] == {"min": 500.0, "median": 500.0, "max": 500.0}
    assert [c["held"] for c in checker.checks] == [True, True, True]
    checker.check()

    checker.feed(b"#AL +01230T+25D8\r", 11.5)
    with pytest.raises(AssertionError, match=r"errors: 2 errors, at most 1 allowed; the first: checksum at byte 60"):
        checker.check()
    assert checker.finish() == []


@pytest.mark.parametrize("kwargs,message", [
    ({"protocol": "ZEKS"}, "protocol 'ZEKS' is none of"),
    ({"expect_protocol": "garmin"}, "expect_protocol 'garmin' is none of"),
    ({"tolerance": -1, "expect_altitude": 0}, "tolerance must be 0 or more"),
    ({"tolerance": 5}, "tolerance needs expect_altitude"),
    ({"expect_rate": 0}, "expect_rate must be above 0"),
    ({"baud": 0}, "baud must be above 0"),
])
def test_bad_arguments_are_value_errors(kwargs, message):
    with pytest.raises(ValueError, match=message):
        tq20.LinkChecker(**kwargs)


def test_data_must_be_bytes():
    with pytest.raises(TypeError):
        tq20.decode("ALT 01230\r")
    with pytest.raises(ValueError, match="protocol 'X'"):
        tq20.decode(b"", protocol="X")
