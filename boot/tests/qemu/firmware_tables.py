"""The firmware configuration tables as the kernel proper reports them
(efi.config_table.NNN=GUID,address, and the bytes of the tables the EFI stub
leaves for the kernel), and a reader of the TCG 2.0 event log written from
the TCG's format alone."""
import struct

INITRD_TABLE_GUID = "5568e427-68fc-4f3d-ac74-ca555231cc68"
RANDOM_SEED_TABLE_GUID = "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b"
TPM_EVENT_LOG_TABLE_GUID = "b7799cb0-eca2-4943-9667-1fae07b747fa"

EV_NO_ACTION = 3
EV_EVENT_TAG = 6
TPM_ALG_SHA256 = 0x000B
SPEC_ID_SIGNATURE = b"Spec ID Event03\0"

# The EFI stub's tagged events: (id, data).
LOAD_OPTIONS_EVENT = (0x8f3b22ed, b"LOADED_IMAGE::LoadOptions\0")
RAM_DISK_EVENT = (0x8f3b22ec, b"Orvik initrd\0")


def config_tables(report):
    """[(GUID text, address)] in table order."""
    tables = []
    while "efi.config_table.%03d" % len(tables) in report:
        guid, address = report["efi.config_table.%03d" % len(tables)].split(",")
        tables.append((guid, int(address, 0)))
    return tables


def table_bytes(report, key):
    """The dumped bytes of a table, or None when the kernel proper found none."""
    if key not in report:
        return None
    _, size = (int(v, 0) for v in report[key].split(","))
    data = b"".join(bytes.fromhex(report["%s.%03d" % (key, i)]) for i in range((size + 1023) // 1024))
    assert len(data) == size, (key, len(data), size)
    return data


class Event:
    def __init__(self, pcr, kind, digests, data):
        self.pcr, self.kind, self.digests, self.data = pcr, kind, digests, data

    def tagged(self):
        """(id, data) of a PC-client tagged event."""
        event_id, size = struct.unpack_from("<II", self.data)
        return event_id, self.data[8:8 + size]


class Tcg2Log:
    """A crypto-agile log: the Spec ID event in the old layout, then
    TCG_PCR_EVENT2 records. walk_end is where the last whole event ends: the
    walk stops at bytes that hold no whole event."""

    def __init__(self, data):
        pcr, kind = struct.unpack_from("<II", data, 0)
        size, = struct.unpack_from("<I", data, 28)
        spec = data[32:32 + size]
        if pcr != 0 or kind != EV_NO_ACTION or spec[:16] != SPEC_ID_SIGNATURE:
            raise ValueError("the log does not begin with a Spec ID event")
        count, = struct.unpack_from("<I", spec, 24)
        self.digest_sizes = dict(struct.unpack_from("<HH", spec, 28 + 4 * i) for i in range(count))
        self.events = []
        self.walk_end = 32 + size
        while True:
            event = self._event_at(data, self.walk_end)
            if event is None:
                break
            self.events.append(event[0])
            self.walk_end = event[1]

    def _event_at(self, data, at):
        """(event, its end), or None when no whole event starts at at."""
        if at + 12 > len(data):
            return None
        pcr, kind, count = struct.unpack_from("<III", data, at)
        cursor = at + 12
        digests = {}
        for _ in range(count):
            if cursor + 2 > len(data):
                return None
            algorithm, = struct.unpack_from("<H", data, cursor)
            if algorithm not in self.digest_sizes:
                return None
            length = self.digest_sizes[algorithm]
            digests[algorithm] = data[cursor + 2:cursor + 2 + length]
            cursor += 2 + length
        if cursor + 4 > len(data):
            return None
        size, = struct.unpack_from("<I", data, cursor)
        end = cursor + 4 + size
        if end > len(data):
            return None
        return Event(pcr, kind, digests, data[cursor + 4:end]), end


class TpmEventLogTable:
    """The stub's table: log_size, final_events_size, log_format, the log."""

    def __init__(self, data):
        self.log_size, self.final_events_size, self.log_format = struct.unpack_from("<IIB", data)
        self.log = data[9:9 + self.log_size]
        self.tail = data[9 + self.log_size:]


def tpm_event_log(report):
    data = table_bytes(report, "tpm_event_log_table")
    assert data is not None, "no tpm_event_log_table"
    return TpmEventLogTable(data)


def tagged_events_in_pcr_9(log):
    """[(event, (id, data))] of the PC-client tagged events in PCR 9."""
    return [(event, event.tagged()) for event in log.events if event.pcr == 9 and event.kind == EV_EVENT_TAG]
