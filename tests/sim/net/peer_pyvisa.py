"""Talks to kvx7720-sim through Debian's pyvisa with the pyvisa-py backend:
identity, values set and read back, the error queue. Exits non-zero with a
message on the first mismatch."""
import sys

import pyvisa


def main():
    resource = sys.argv[1]
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(resource, timeout=5000)
    if resource.endswith("SOCKET"):
        inst.read_termination = "\n"
        inst.write_termination = "\n"
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    idn = inst.query("*IDN?").strip()
    expect(idn.startswith("ZORVANTIX,Q7720,"), "identity: %r" % idn)
    inst.write("*CLS")
    inst.write("SOUR:FREQ 2500")
    freq = inst.query("SOUR:FREQ?")
    expect(float(freq) == 2500.0, "frequency read back: %r" % freq)
    inst.write("SOUR:FUNC SQU")
    func = inst.query("SOUR:FUNC?").strip()
    expect(func == "SQU", "function read back: %r" % func)
    inst.write("VOLT 0.25")
    volt = inst.query("VOLT?")
    expect(abs(float(volt) - 0.25) < 1e-9, "amplitude read back: %r" % volt)
    err = inst.query("SYST:ERR?")
    expect(int(err.split(",")[0]) == 0, "no error expected: %r" % err)
    inst.write("BOGUS:HEADER 1")
    err = inst.query("SYST:ERR?")
    expect(int(err.split(",")[0]) == -113, "undefined header expected: %r" % err)
    # A long compound message, still within 1024 bytes for VXI-11.
    long_message = ";:".join(["SOUR:FREQ 1000"] * 60) + ";:SOUR:FREQ?"
    expect(len(long_message) <= 1024, "message too long for the test")
    freq = inst.query(long_message)
    expect(float(freq) == 1000.0, "long message answer: %r" % freq)
    if not resource.endswith("SOCKET"):
        stb = inst.read_stb()
        expect(0 <= stb < 256, "status byte: %r" % stb)
        inst.clear()
    inst.close()
    rm.close()
    if failures:
        print("\n".join(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
