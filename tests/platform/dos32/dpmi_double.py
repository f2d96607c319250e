# SPDX-License-Identifier: MIT
"""COUNTL32.COM's Dpmi path on an instrumented CPU (Debian's python3-unicorn),
against a double of a DPMI 0.9 host as this project reads the interface:
DOSBox has none, and no real host has run the program.

The double loads the image at 1000:0100 in real mode. Interrupt 2Fh
function 1687h names its entry, whose mode switch is real x86 code (the
CPU cannot change modes inside a hook): the hook it starts with only fills
the descriptor table with the program's 64 KB segments; the code then loads
the table, sets PE and returns to the program through its selectors.
Interrupt 31h is answered here, each call checked against the interface;
the real-mode interrupts it simulates (0300h) reach a DOS and a BIOS of the
double's own: files in memory, a text screen that records what is written.

    dpmi_double.py IMAGE ELF CASE

CASE:
  count    a host that grants 4 GB segments; COUNTL.CFG holds 41
  narrow   a host that grants no limit above 16 MB: the lowest 4 KB are
           reached through the host's mapping (0800h)
  v86      no host, and the processor's PE bit set as in virtual-8086 mode
  fault    a host that grants 4 GB segments; the image's main program
           starts with a division by zero, which the host hands to the
           program's exception handler
Prints what it saw and exits 0 when every check held, 1 otherwise, 77 when
unicorn is not installed.
"""
import ctypes
import subprocess
import sys

try:
    from unicorn import Uc, UcError, UC_ARCH_X86, UC_MODE_16, UC_PROT_ALL, UC_HOOK_INTR, UC_HOOK_MEM_READ
    from unicorn import x86_const as X
except ImportError:
    print("SKIP: python3-unicorn is not installed (Debian package python3-unicorn)")
    sys.exit(77)

PROGRAM_SEGMENT = 0x1000
HOST_SEGMENT = 0x9000
HOST = HOST_SEGMENT * 16
GDT = HOST + 0x810
GDT_POINTER = 0x800          # offset in the host's segment
FIRST_FREE_SELECTOR = 0x30   # 0000h hands out from here
DATA_AREA = 0x200000
LOW_ALIAS = 0x1000000        # where 0800h maps physical 0, past the memory
MEMORY = 0x1000000
PRIVATE_PARAGRAPHS = 0x10
TICKS = 0x00001234

# The functions of interrupt 31h the README lists; anything else is a fault.
LISTED = {0x0000, 0x0003, 0x0007, 0x0008, 0x0009, 0x0501, 0x0300, 0x0800, 0x0203}
HOST_CODE32 = 0x40           # the host's own 32-bit code, where a handler returns
RESUME = 0x100               # its offset there: int F2h, iretd

# The host's entry: the hook (int F1h) fills the table; the rest switches.
ENTRY = bytes([
    0xCD, 0xF1,                         # int F1h: the double's own set-up
    0xFA,                               # cli
    0x2E, 0x0F, 0x01, 0x16, GDT_POINTER & 0xFF, GDT_POINTER >> 8,  # lgdt cs:[GdtPointer]
    0x0F, 0x20, 0xC0,                   # mov eax, cr0
    0x0C, 0x01,                         # or al, 1
    0x0F, 0x22, 0xC0,                   # mov cr0, eax
    0xEA, 0x16, 0x00, 0x08, 0x00,       # jmp 0008:0016
    # 0016h, protected mode, the host's 16-bit code
    0xB8, 0x18, 0x00, 0x8E, 0xD8,       # ds = 18h, the program's data
    0xB8, 0x20, 0x00, 0x8E, 0xD0,       # ss = 20h, its stack
    0xB8, 0x28, 0x00, 0x8E, 0xC0,       # es = 28h, its prefix
    0x58,                               # pop ax: the return offset
    0x5B,                               # pop bx: the real-mode segment, dropped
    0x6A, 0x10,                         # push 10h, the program's code
    0x50,                               # push ax
    0xF8,                               # clc: the switch went through
    0xCB,                               # retf
])


def descriptor(base, limit, access, flags):
    return bytes([limit & 0xFF, (limit >> 8) & 0xFF, base & 0xFF, (base >> 8) & 0xFF, (base >> 16) & 0xFF,
                  access, ((flags & 0xF) << 4) | ((limit >> 16) & 0xF), (base >> 24) & 0xFF])


class Double:
    def __init__(self, image, elf, case):
        self.case = case
        self.elf = elf
        self.problems = []
        self.calls31 = []
        self.files = {"COUNTL.CFG": bytearray(b"41\r\n")}
        self.attributes = {"COUNTL.CFG": 0x20}
        self.handles = {}
        self.next_handle = 5
        self.stdout = bytearray()
        self.stderr = bytearray()
        self.screen = bytearray()
        self.cursor = (12, 0)
        self.dta = 0
        self.exit = None
        self.tick_reads = 0
        self.alias_reads = 0
        self.entered = False                 # through the host's entry
        self.next_selector = FIRST_FREE_SELECTOR
        self.selectors = set()
        self.program_segments = {}
        self.data_area = None
        self.limits = {}
        self.rights = {}

        self.uc = Uc(UC_ARCH_X86, UC_MODE_16)
        self.low = ctypes.create_string_buffer(0x100000)
        self.uc.mem_map_ptr(0, 0x100000, UC_PROT_ALL, ctypes.addressof(self.low))
        self.uc.mem_map(0x100000, MEMORY - 0x100000 - 0x1000)
        self.uc.mem_map(0xFFFF0000, 0x10000)   # so that a wrapped offset faults nowhere unexpected
        base = PROGRAM_SEGMENT * 16
        # The program segment prefix: int 20h, the memory's end, an empty tail.
        self.uc.mem_write(base, b"\xCD\x20" + (0xA000).to_bytes(2, "little"))
        self.uc.mem_write(base + 0x80, b"\x00\x0D")
        self.uc.mem_write(base + 0x100, image)
        self.uc.mem_write(HOST, ENTRY)
        self.uc.mem_write(HOST + RESUME, bytes([0xCD, 0xF2, 0xCF]))
        self.handlers = {}
        self.exceptions = []
        # The BIOS data area: mode 3, 80 columns, 25 rows, the tick count.
        self.uc.mem_write(0x449, bytes([3]))
        self.uc.mem_write(0x44A, (80).to_bytes(2, "little"))
        self.uc.mem_write(0x46C, TICKS.to_bytes(4, "little"))
        self.uc.mem_write(0x484, bytes([24]))
        self.uc.hook_add(UC_HOOK_INTR, self.interrupt)
        self.uc.hook_add(UC_HOOK_MEM_READ, self.tick_read, begin=0x46C, end=0x46F)
        for reg in (X.UC_X86_REG_CS, X.UC_X86_REG_DS, X.UC_X86_REG_ES, X.UC_X86_REG_SS):
            self.uc.reg_write(reg, PROGRAM_SEGMENT)
        self.uc.reg_write(X.UC_X86_REG_ESP, 0xFFFE)
        if case == "v86":
            self.uc.reg_write(X.UC_X86_REG_CR0, self.uc.reg_read(X.UC_X86_REG_CR0) | 1)

    def problem(self, text):
        self.problems.append(text)

    def tick_read(self, uc, access, address, size, value, data):
        self.tick_reads += 1

    def alias_read(self, uc, access, address, size, value, data):
        self.alias_reads += 1

    # -- the descriptor table -------------------------------------------------
    def put_descriptor(self, selector, base, limit, access, flags):
        self.uc.mem_write(GDT + (selector & ~7), descriptor(base, limit, access, flags))

    def segment_base(self, selector):
        d = self.uc.mem_read(GDT + (selector & ~7), 8)
        return d[2] | (d[3] << 8) | (d[4] << 16) | (d[7] << 24)

    def protected(self):
        return self.uc.reg_read(X.UC_X86_REG_CR0) & 1 != 0

    def set_up_entry(self):
        """int F1h at the entry: the program's segments as 64 KB descriptors."""
        uc = self.uc
        if uc.reg_read(X.UC_X86_REG_AX) != 1:
            self.problem("the entry was called for a 16-bit program")
        es = uc.reg_read(X.UC_X86_REG_ES)
        if PRIVATE_PARAGRAPHS and es == 0:
            self.problem("no private data for the host in ES")
        sp = uc.reg_read(X.UC_X86_REG_SP)
        ss = uc.reg_read(X.UC_X86_REG_SS)
        ret = uc.mem_read(ss * 16 + sp, 4)
        cs = ret[2] | (ret[3] << 8)
        ds = uc.reg_read(X.UC_X86_REG_DS)
        self.program_segments = {"cs": cs, "ds": ds, "ss": ss}
        self.entered = True
        self.put_descriptor(0x08, HOST, 0xFFFF, 0x9A, 0)
        self.put_descriptor(0x10, cs * 16, 0xFFFF, 0x9A, 0)
        self.put_descriptor(0x18, ds * 16, 0xFFFF, 0x92, 0)
        self.put_descriptor(0x20, ss * 16, 0xFFFF, 0x92, 0)
        self.put_descriptor(0x28, PROGRAM_SEGMENT * 16, 0xFF, 0x92, 0)
        self.put_descriptor(HOST_CODE32, HOST, 0xFFFF, 0x9A, 0x4)
        uc.mem_write(HOST + GDT_POINTER, (0x800 - 1).to_bytes(2, "little") + GDT.to_bytes(4, "little"))

    # -- interrupts -------------------------------------------------------------
    def interrupt(self, uc, number, data):
        try:
            self.dispatch(number)
        except Exception as error:  # a fault of the double itself is a failed check
            self.problem("the double failed at interrupt %02Xh: %r" % (number, error))
            uc.emu_stop()

    def push32(self, values):
        """Pushes the words, first to last, on the program's stack."""
        uc = self.uc
        ss = uc.reg_read(X.UC_X86_REG_SS)
        esp = uc.reg_read(X.UC_X86_REG_ESP)
        for value in values:
            esp -= 4
            uc.mem_write(self.segment_base(ss) + esp, (value & 0xFFFFFFFF).to_bytes(4, "little"))
        uc.reg_write(X.UC_X86_REG_ESP, esp)

    def processor_exception(self, number):
        """The host's dispatch, DPMI 0.9's frame for a 32-bit program: on the
        program's own stack here, as the double keeps no stack of its own."""
        uc = self.uc
        cs = uc.reg_read(X.UC_X86_REG_CS)
        eip = uc.reg_read(X.UC_X86_REG_EIP)
        self.exceptions.append((number, eip))
        if number not in self.handlers:
            self.problem("exception %d at %08Xh without a handler" % (number, eip))
            return False
        selector, offset = self.handlers[number]
        if selector & ~3 != cs & ~3:
            self.problem("exception %d: the handler is not in the program's code" % number)
            return False
        ss = uc.reg_read(X.UC_X86_REG_SS)
        esp = uc.reg_read(X.UC_X86_REG_ESP)
        flags = uc.reg_read(X.UC_X86_REG_EFLAGS)
        self.push32([ss, esp, flags, cs, eip, 0, HOST_CODE32, RESUME])
        uc.reg_write(X.UC_X86_REG_EIP, offset)
        return True

    def resume(self):
        """int F2h: the handler returned; the program goes on where the frame says."""
        uc = self.uc
        ss = uc.reg_read(X.UC_X86_REG_SS)
        at = self.segment_base(ss) + uc.reg_read(X.UC_X86_REG_ESP)
        frame = [int.from_bytes(uc.mem_read(at + 4 * i, 4), "little") for i in range(6)]
        _, eip, cs, flags, esp, new_ss = frame
        if new_ss & 0xFFFF != ss:
            self.problem("the handler asked for another stack segment")
        self.resumed = (cs & 0xFFFF, eip)
        uc.reg_write(X.UC_X86_REG_ESP, esp)
        self.push32([flags, cs, eip])

    def dispatch(self, number):
        uc = self.uc
        ax = uc.reg_read(X.UC_X86_REG_AX)
        if number == 0xF1:
            self.set_up_entry()
        elif number == 0xF2:
            self.resume()
        elif number == 0 and self.entered:
            if not self.processor_exception(0):
                uc.emu_stop()
        elif number == 0x2F and not self.entered:
            if ax == 0x1687 and self.case != "v86":
                uc.reg_write(X.UC_X86_REG_AX, 0)
                uc.reg_write(X.UC_X86_REG_BX, 1)          # 32-bit programs
                uc.reg_write(X.UC_X86_REG_CX, 3)          # a 386
                uc.reg_write(X.UC_X86_REG_DX, 0x005A)     # DPMI 0.90
                uc.reg_write(X.UC_X86_REG_SI, PRIVATE_PARAGRAPHS)
                uc.reg_write(X.UC_X86_REG_ES, HOST_SEGMENT)
                uc.reg_write(X.UC_X86_REG_DI, 0)
            elif ax == 0x1687:
                pass                                      # no host: AX stays
            else:
                self.problem("interrupt 2Fh function %04Xh" % ax)
        elif number == 0x21 and not self.entered:
            self.early_dos(ax)
        elif number == 0x21:
            if (ax >> 8) != 0x4C:
                self.problem("interrupt 21h function %04Xh in protected mode, past the host" % ax)
            cs = uc.reg_read(X.UC_X86_REG_CS)
            self.exit = {"status": ax & 0xFF, "protected": self.protected(), "cs": cs}
            uc.emu_stop()
        elif number == 0x31 and self.entered:
            self.host_service(ax)
        else:
            self.problem("interrupt %02Xh (%s mode)" % (number, "protected" if self.protected() else "real"))
            uc.emu_stop()

    def carry(self, on):
        flags = self.uc.reg_read(X.UC_X86_REG_EFLAGS)
        self.uc.reg_write(X.UC_X86_REG_EFLAGS, (flags | 1) if on else (flags & ~1))

    def early_dos(self, ax):
        """DOS before the switch: the resize, the host's data, or the refusal."""
        uc = self.uc
        function = ax >> 8
        self.calls_before = getattr(self, "calls_before", []) + [function]
        if function == 0x4A:
            if uc.reg_read(X.UC_X86_REG_ES) != PROGRAM_SEGMENT or uc.reg_read(X.UC_X86_REG_BX) < 0x1000:
                self.problem("the program's block resized wrongly")
            self.carry(False)
        elif function == 0x48:
            if uc.reg_read(X.UC_X86_REG_BX) != PRIVATE_PARAGRAPHS:
                self.problem("the host's data allocated at the wrong size")
            uc.reg_write(X.UC_X86_REG_AX, 0x2000)
            self.carry(False)
        elif function == 0x40:
            ds = uc.reg_read(X.UC_X86_REG_DS)
            dx = uc.reg_read(X.UC_X86_REG_DX)
            cx = uc.reg_read(X.UC_X86_REG_CX)
            text = bytes(uc.mem_read(ds * 16 + dx, cx))
            (self.stderr if uc.reg_read(X.UC_X86_REG_BX) == 2 else self.stdout).extend(text)
            uc.reg_write(X.UC_X86_REG_AX, cx)
            self.carry(False)
        elif function == 0x4C:
            self.exit = {"status": ax & 0xFF, "protected": self.entered, "cs": uc.reg_read(X.UC_X86_REG_CS)}
            uc.emu_stop()
        else:
            self.problem("DOS function %02Xh before the switch" % function)
            self.carry(True)

    def host_service(self, ax):
        uc = self.uc
        r = {name: uc.reg_read(getattr(X, "UC_X86_REG_" + name)) for name in ("EBX", "ECX", "EDX", "ESI", "EDI")}
        bx, cx, dx = r["EBX"] & 0xFFFF, r["ECX"] & 0xFFFF, r["EDX"] & 0xFFFF
        self.calls31.append(ax)
        if ax not in LISTED:
            self.problem("int 31h function %04Xh, which the README does not list" % ax)
            self.carry(True)
            return
        cpl = uc.reg_read(X.UC_X86_REG_CS) & 3
        ok = True
        if ax == 0x0000:
            if cx != 2:
                self.problem("0000h asked for %d descriptors" % cx)
            first = self.next_selector
            for i in range(cx):
                self.put_descriptor(self.next_selector, 0, 0, 0x92 | (cpl << 5), 0x4)
                self.selectors.add(self.next_selector)
                self.next_selector += 8
            uc.reg_write(X.UC_X86_REG_AX, first | cpl)
        elif ax == 0x0003:
            uc.reg_write(X.UC_X86_REG_AX, 8)
        elif ax in (0x0007, 0x0008, 0x0009):
            selector = bx & ~3
            if selector not in self.selectors:
                self.problem("%04Xh on selector %04Xh, which the program was not given" % (ax, bx))
                ok = False
            elif ax == 0x0007:
                base = (cx << 16) | dx
                if base != PROGRAM_SEGMENT * 16:
                    self.problem("a base of %08Xh, not the program's segment" % base)
                d = bytearray(uc.mem_read(GDT + selector, 8))
                d[2:5] = base.to_bytes(3, "little")
                d[7] = base >> 24
                uc.mem_write(GDT + selector, bytes(d))
            elif ax == 0x0008:
                limit = (cx << 16) | dx
                if limit > 0xFFFFF and limit & 0xFFF != 0xFFF:
                    self.problem("a limit above 1 MB of %08Xh without its low 12 bits set" % limit)
                    ok = False
                elif self.case == "narrow" and limit > 0xFFFFFF:
                    ok = False                      # this host grants no more than 16 MB
                else:
                    d = bytearray(uc.mem_read(GDT + selector, 8))
                    granular = limit > 0xFFFFF
                    value = limit >> 12 if granular else limit
                    d[0:2] = (value & 0xFFFF).to_bytes(2, "little")
                    d[6] = (d[6] & 0x70) | (0x80 if granular else 0) | ((value >> 16) & 0xF)
                    uc.mem_write(GDT + selector, bytes(d))
                    self.limits[selector] = limit
            else:
                access, extended = cx & 0xFF, cx >> 8
                if access & 0x80 == 0 or access & 0x10 == 0 or (access >> 5) & 3 != cpl or extended & 0x20:
                    self.problem("access rights %04Xh unsound for privilege %d" % (cx, cpl))
                    ok = False
                else:
                    d = bytearray(uc.mem_read(GDT + selector, 8))
                    d[5] = access
                    d[6] = (extended & 0xD0) | (d[6] & 0x0F)
                    uc.mem_write(GDT + selector, bytes(d))
                    self.rights[selector] = access
        elif ax == 0x0203:
            number = bx & 0xFF
            if number > 0x1F or cx & ~3 not in self.selectors:
                self.problem("0203h for exception %d with selector %04Xh" % (number, cx))
                ok = False
            else:
                self.handlers[number] = (cx, r["EDX"])
        elif ax == 0x0501:
            size = (bx << 16) | cx
            if size == 0 or self.data_area is not None:
                self.problem("0501h of %d bytes (a second block, or none)" % size)
            self.data_area = (DATA_AREA, size)
            uc.reg_write(X.UC_X86_REG_BX, DATA_AREA >> 16)
            uc.reg_write(X.UC_X86_REG_CX, DATA_AREA & 0xFFFF)
            uc.reg_write(X.UC_X86_REG_SI, 0)
            uc.reg_write(X.UC_X86_REG_DI, 1)
        elif ax == 0x0800:
            physical = (bx << 16) | cx
            size = ((r["ESI"] & 0xFFFF) << 16) | (r["EDI"] & 0xFFFF)
            if self.case != "narrow" or physical != 0 or size != 0x1000:
                self.problem("0800h of %08Xh, %d bytes" % (physical, size))
            self.uc.mem_map_ptr(LOW_ALIAS, 0x1000, UC_PROT_ALL, ctypes.addressof(self.low))
            self.uc.hook_add(UC_HOOK_MEM_READ, self.alias_read, begin=LOW_ALIAS + 0x400, end=LOW_ALIAS + 0x4FF)
            uc.reg_write(X.UC_X86_REG_BX, LOW_ALIAS >> 16)
            uc.reg_write(X.UC_X86_REG_CX, LOW_ALIAS & 0xFFFF)
        elif ax == 0x0300:
            ok = self.real_mode_interrupt(r)
        self.carry(not ok)
        if not ok:
            uc.reg_write(X.UC_X86_REG_AX, 0x8021)

    # -- 0300h: DOS and the BIOS of the double ----------------------------------
    def real_mode_interrupt(self, r):
        uc = self.uc
        vector, reset, words = r["EBX"] & 0xFF, (r["EBX"] >> 8) & 0xFF, r["ECX"] & 0xFFFF
        es = uc.reg_read(X.UC_X86_REG_ES)
        at = self.segment_base(es) + r["EDI"]
        call = bytearray(uc.mem_read(at, 0x32))
        reg = {name: int.from_bytes(call[off:off + 4], "little")
               for name, off in (("edi", 0), ("esi", 4), ("ebp", 8), ("ebx", 0x10), ("edx", 0x14), ("ecx", 0x18),
                                 ("eax", 0x1C))}
        flags = int.from_bytes(call[0x20:0x22], "little")
        seg = {name: int.from_bytes(call[off:off + 2], "little")
               for name, off in (("es", 0x22), ("ds", 0x24), ("sp", 0x2E), ("ss", 0x30))}
        if reset != 0 or words != 0:
            self.problem("0300h with BH %d and %d stack words" % (reset, words))
        if seg["ds"] != PROGRAM_SEGMENT or seg["es"] != PROGRAM_SEGMENT:
            self.problem("0300h with DS %04Xh, ES %04Xh, not the program's segment" % (seg["ds"], seg["es"]))
        if seg["ss"] != 0 or seg["sp"] != 0:
            self.problem("0300h names a stack of its own")
        if vector == 0x21:
            carry = self.dos(reg, seg)
        elif vector == 0x10:
            carry = self.video(reg, seg)
        elif vector == 0x16:
            carry = False
            reg["eax"] = 0
        elif vector == 0x1A:
            carry = False
            reg["ecx"], reg["edx"] = TICKS >> 16, TICKS & 0xFFFF
        else:
            self.problem("0300h for interrupt %02Xh" % vector)
            carry = True
        for name, off in (("edi", 0), ("esi", 4), ("ebp", 8), ("ebx", 0x10), ("edx", 0x14), ("ecx", 0x18),
                          ("eax", 0x1C)):
            call[off:off + 4] = (reg[name] & 0xFFFFFFFF).to_bytes(4, "little")
        call[0x20:0x22] = ((flags & ~1) | (1 if carry else 0)).to_bytes(2, "little")
        uc.mem_write(at, bytes(call))
        return True

    def text(self, address, length=None):
        if length is not None:
            return bytes(self.uc.mem_read(address, length))
        out = bytearray()
        while True:
            b = self.uc.mem_read(address + len(out), 1)[0]
            if b == 0:
                return out.decode("latin-1")
            out.append(b)

    def dos(self, reg, seg):
        uc = self.uc
        ax = reg["eax"] & 0xFFFF
        function = ax >> 8
        ds = seg["ds"] * 16
        dx = reg["edx"] & 0xFFFF
        bx = reg["ebx"] & 0xFFFF
        cx = reg["ecx"] & 0xFFFF

        def fail(code):
            reg["eax"] = code
            return True

        def name_at(address):
            return self.text(address).upper().split("\\")[-1]

        if function == 0x44 and ax == 0x4400:
            reg["edx"] = 0x80 | {0: 1, 1: 2, 2: 2}.get(bx, 0) if bx < 3 else 2
            return bx not in self.handles and bx >= 3 and fail(6)
        if function == 0x67:
            return False
        if function == 0x1A:
            self.dta = ds + dx
            return False
        if function == 0x43:
            name = name_at(ds + dx)
            if name not in self.files:
                return fail(2)
            reg["ecx"] = self.attributes[name]
            return False
        if function == 0x4E:
            name = name_at(ds + dx)
            if name not in self.files or self.attributes[name] & ~cx & 0x16:
                return fail(18)
            entry = bytearray(43)
            entry[21] = self.attributes[name]
            entry[26:30] = len(self.files[name]).to_bytes(4, "little")
            entry[30:30 + len(name)] = name.encode()
            uc.mem_write(self.dta, bytes(entry))
            return False
        if function == 0x6C:
            name = name_at(ds + (reg["esi"] & 0xFFFF))
            action = dx
            if name not in self.files:
                if action & 0xF0 == 0:
                    return fail(2)
                self.files[name] = bytearray()
                self.attributes[name] = 0x20
            elif action & 0x0F == 2:
                self.files[name] = bytearray()
            handle = self.next_handle
            self.next_handle += 1
            self.handles[handle] = [name, 0]
            reg["eax"] = handle
            reg["ecx"] = 1
            return False
        if function in (0x3F, 0x40, 0x3E, 0x42) and bx < 3 and function != 0x40:
            return fail(6) if function != 0x3E else False
        if function == 0x40 and bx in (1, 2):
            (self.stdout if bx == 1 else self.stderr).extend(self.text(ds + dx, cx))
            reg["eax"] = cx
            return False
        if function in (0x3F, 0x40, 0x3E, 0x42):
            if bx not in self.handles:
                return fail(6)
            name, position = self.handles[bx]
            data = self.files[name]
            if function == 0x3F:
                chunk = bytes(data[position:position + cx])
                uc.mem_write(ds + dx, chunk)
                self.handles[bx][1] += len(chunk)
                reg["eax"] = len(chunk)
            elif function == 0x40:
                if cx == 0:
                    del data[position:]
                else:
                    data[position:position + cx] = self.text(ds + dx, cx)
                    self.handles[bx][1] += cx
                reg["eax"] = cx
            elif function == 0x42:
                offset = (cx << 16) | dx
                origin = ax & 0xFF
                new = offset + (0 if origin == 0 else position if origin == 1 else len(data))
                self.handles[bx][1] = new
                reg["eax"], reg["edx"] = new & 0xFFFF, new >> 16
            else:
                del self.handles[bx]
            return False
        if function == 0x41:
            name = name_at(ds + dx)
            if name not in self.files:
                return fail(2)
            del self.files[name]
            return False
        if function == 0x56:
            old, new = name_at(ds + dx), name_at(seg["es"] * 16 + (reg["edi"] & 0xFFFF))
            if old not in self.files or new in self.files:
                return fail(5)
            self.files[new] = self.files.pop(old)
            self.attributes[new] = self.attributes.pop(old)
            return False
        self.problem("DOS function %04Xh" % ax)
        return fail(1)

    def video(self, reg, seg):
        ah = (reg["eax"] >> 8) & 0xFF
        if ah == 0x0F:
            reg["eax"] = (80 << 8) | 3
            reg["ebx"] &= 0x00FF
        elif ah == 0x03:
            reg["edx"] = (self.cursor[0] << 8) | self.cursor[1]
            reg["ecx"] = 0x0607
        elif ah == 0x02:
            self.cursor = ((reg["edx"] >> 8) & 0xFF, reg["edx"] & 0xFF)
        elif ah == 0x13:
            self.screen.extend(self.text(seg["es"] * 16 + (reg["ebp"] & 0xFFFF), reg["ecx"] & 0xFFFF))
        elif ah == 0x06:
            pass
        else:
            self.problem("video function %02Xh" % ah)
        return False

    # -- the run ----------------------------------------------------------------
    def run(self):
        try:
            self.uc.emu_start(0x100, 0xFFFFFFFF, timeout=60 * 1000 * 1000, count=50 * 1000 * 1000)
        except UcError as error:
            cs = self.uc.reg_read(X.UC_X86_REG_CS)
            eip = self.uc.reg_read(X.UC_X86_REG_EIP)
            self.problem("the CPU stopped at %04X:%08X: %s" % (cs, eip, error))

    def symbol(self, name):
        for line in subprocess.check_output(["nm", self.elf]).decode().splitlines():
            parts = line.split()
            if parts[-1] == name:
                return int(parts[0], 16)
        raise KeyError(name)

    def program_word(self, name):
        return int.from_bytes(self.uc.mem_read(PROGRAM_SEGMENT * 16 + self.symbol(name), 4), "little", signed=True)


def symbol_in(elf, name):
    for line in subprocess.check_output(["nm", elf]).decode().splitlines():
        parts = line.split()
        if parts[-1] == name:
            return int(parts[0], 16)
    raise KeyError(name)


def check(case, image_path, elf_path):
    image = bytearray(open(image_path, "rb").read())
    main = symbol_in(elf_path, "MainProgram")
    fault = main + 2
    if case == "fault":
        image[main - 0x100:main - 0x100 + 4] = b"\x31\xC0\xF7\xF0"  # xor eax, eax; div eax
    double = Double(bytes(image), elf_path, case)
    double.run()
    expect = double.problem
    print("int 31h functions called:", " ".join("%04Xh" % f for f in double.calls31) or "none")
    print("standard error:", bytes(double.stderr))
    print("screen:", bytes(double.screen))
    print("exit:", double.exit)
    if case == "v86":
        if double.exit != {"status": 8, "protected": False, "cs": PROGRAM_SEGMENT}:
            expect("the end was %r, not status 8 in real mode" % double.exit)
        if not double.stderr.startswith(b"COUNTL32: ") or double.stderr.count(b"\r\n") != 1:
            expect("not one line on standard error: %r" % bytes(double.stderr))
        if b"virtual-8086" not in double.stderr or b"DPMI" not in double.stderr:
            expect("the line does not name what the program needs")
        if getattr(double, "calls_before", []) != [0x40, 0x4C]:
            expect("DOS calls other than the line and the end: %r" % getattr(double, "calls_before", []))
        if double.calls31:
            expect("int 31h called without a host")
        return double.problems
    if case == "fault":
        line = b"COUNTL32: exception 00h at EIP 0x%08X\r\n" % fault
        if bytes(double.stderr) != line:
            expect("standard error holds %r, not %r" % (bytes(double.stderr), line))
        if double.exceptions != [(0, fault)]:
            expect("exceptions %r" % double.exceptions)
        if double.exit is None or not double.exit["protected"] or double.exit["status"] != 255:
            expect("the end was %r, not status 255 by 4Ch in protected mode" % double.exit)
        if bytes(double.files.get("COUNTL.CFG", b"")) != b"41\r\n":
            expect("COUNTL.CFG changed")
        resolved = subprocess.check_output(["addr2line", "-f", "-e", elf_path, "0x%X" % fault]).decode()
        print("addr2line:", resolved.replace("\n", " "))
        if not resolved.startswith("MainProgram\n"):
            expect("the EIP resolves to %r" % resolved)
        return double.problems
    if double.exit is None or not double.exit["protected"] or double.exit["status"] != 0:
        expect("the end was %r, not status 0 by 4Ch in protected mode" % double.exit)
    elif double.exit["cs"] & ~3 not in double.selectors or double.rights.get(double.exit["cs"] & ~3) != 0x9A | (
            (double.exit["cs"] & 3) << 5):
        expect("the end came from CS %04Xh, not the program's 32-bit code" % double.exit["cs"])
    if bytes(double.files.get("COUNTL.CFG", b"")) != b"42\r\n":
        expect("COUNTL.CFG holds %r" % bytes(double.files.get("COUNTL.CFG", b"")))
    if set(double.files) != {"COUNTL.CFG"}:
        expect("files left: %r" % sorted(double.files))
    if b"Reloads counted: 42" not in double.screen:
        expect("the screen shows %r" % bytes(double.screen))
    if double.program_word("PlatformMode") != 2:
        expect("the runtime runs in mode %d, not Dpmi (2)" % double.program_word("PlatformMode"))
    if double.program_word("LoopsPerMillisecond") != 0 or double.tick_reads != 0:
        expect("the delay was calibrated (%d tick reads)" % double.tick_reads)
    if double.data_area is None or double.data_area[1] != 4 * 1024 * 1024:
        expect("the data area was %r, not 4 MB from 0501h" % (double.data_area,))
    wanted = {0x0000, 0x0003, 0x0007, 0x0008, 0x0009, 0x0501, 0x0300, 0x0203} | (
        {0x0800} if case == "narrow" else set())
    if set(double.handlers) != set(range(15)):
        expect("handlers for exceptions %r, not 0 to 14" % sorted(double.handlers))
    if set(double.calls31) != wanted:
        expect("int 31h functions %s, not %s" % (sorted(map(hex, set(double.calls31))), sorted(map(hex, wanted))))
    if case == "count" and set(double.limits.values()) != {0xFFFFFFFF}:
        expect("limits %r, not 4 GB" % double.limits)
    if case == "narrow":
        area_end = DATA_AREA + 4 * 1024 * 1024 - PROGRAM_SEGMENT * 16
        if any(limit < area_end - 1 or limit < LOW_ALIAS + 0xFFF - PROGRAM_SEGMENT * 16
               for limit in double.limits.values()) or not double.limits:
            expect("limits %r do not reach the data area and the mapping" % double.limits)
        if double.alias_reads == 0:
            expect("the BIOS data area was not read through the host's mapping")
    return double.problems


def main():
    image, elf, case = sys.argv[1:4]
    problems = check(case, image, elf)
    for problem in problems:
        print("FAILED:", problem)
    print("%s: %s" % (case, "all checks held" if not problems else "%d checks failed" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
