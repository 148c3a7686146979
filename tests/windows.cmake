# The Windows build's tests run under Wine (make test-windows). A new test
# runs there too unless it is named below: in WW_LINUX_ONLY_TESTS (never built
# for Windows) when what it checks is a real part only Linux has, with the
# reason here; in WW_NOT_YET_ON_WINDOWS (its target exists but is neither
# built nor run) while a fault under Wine is not yet mended, with what was
# seen. A Windows twin of a Linux-only test goes in tests/platform
# (test_winplatform) or beside the test it stands in for, under if(WIN32).
# The Linux programs a test starts (the Mosquitto broker and its tools,
# openssl) run outside Wine, started by tools/host-runner for
# TestSupport::HostProcess, as Wine gives a Windows program no handle on a
# Linux one; a path the program reads goes through TestSupport::HostPath.
# These do not run, because what they check is a real part that only Linux has:
#   the MDNS tests      a private avahi-daemon on its own D-Bus
#   test_discovery_fallback  a desktop where no Avahi daemon answers; Windows'
#                       DNS-SD is part of the system (Wine's dnsapi.dll has
#                       DnsServiceBrowse too), so the finder is available there
#   test_linuxplatform  /proc/net/arp and /proc/net/route, flock, the UDP sweep:
#                       the Windows platform has test_winplatform instead
#   test_autostart      the XDG autostart entry (desktop-file-validate); the
#                       Run key in the registry is tested in test_winplatform
#   test_devicefile_outcomes  read-only folders and full disks as real mounts
#                       in a private mount namespace
#   test_soak, test_fault_table  memory and thread figures from
#                       /proc/self/status
#   test_headless, test_headlessstop, test_stopsignals  the recorder and the
#                       window stopped by the POSIX signals SIGINT, SIGTERM
#                       and SIGHUP (Windows' Ctrl-C and WM_CLOSE: test_winplatform)
#   test_headlessflood  the recorder's open-file limit (RLIMIT_NOFILE)
#   test_keyring_missing  a desktop without any keyring (no session bus);
#                       Windows always has its Credential Manager
#   test_credentialfile, test_headlesscredentials  the owner-only credential
#                       file, checked by its POSIX file modes (a Windows
#                       recorder keeps its secrets in the Credential Manager);
#                       the second one also starts mosquitto and openssl
#   test_headlesshousehold  the recorder's household figures, with its secrets
#                       in such a credential file, beside mosquitto, openssl
#                       and promtool
#   test_mqttrules      the value template as Home Assistant reads it, by
#                       python3 with jinja2 (the other cases are plain logic
#                       and the same on both)
#   tests/packaging     the Debian package and the desktop's validators
# The KEYRING tests run against the Credential Manager of the run's own Wine
# prefix (no keyring sandbox is needed there).
set(WW_LINUX_ONLY_TEST_DIRS packaging)
set(WW_LINUX_ONLY_TESTS
    test_linuxplatform
    test_discovery_fallback
    test_autostart
    test_devicefile_outcomes
    test_soak
    test_fault_table
    test_headless
    test_headlessstop
    test_headlessflood
    test_stopsignals
    test_keyring_missing
    test_credentialfile
    test_headlesscredentials
    test_headlesshousehold
    test_mqttrules)

# A program that showed a device on the second API now and then does not end
# under Wine after its last case (test_secondapi_window, test_push_window,
# test_pairing): its main thread waits in the C++ runtime's unload, or stops
# in QtTest's clean-up after the report (why is not yet known).
# tools/wine-test ends a QtTest program whose report is complete and that
# has not ended 20 s later, and the report decides the outcome.
# WW_NOT_YET_ON_WINDOWS: tests not yet built for Windows, with what was seen
# (none at present).
set(WW_NOT_YET_ON_WINDOWS)

# A test with a time zone of its own (TZ) runs under Wine with that zone as the
# local time of a mount namespace of its own (tools/wine-test): Wine takes the
# Windows zone from the Linux local time, while the C runtime in the program
# would read TZ itself and misread an IANA name.
