# The Windows build's tests run under Wine (make test-windows). These do not,
# because what they check is a real part that only Linux has:
#   test_discovery      (MDNS) a private avahi-daemon on its own D-Bus
#   test_linuxplatform  /proc/net/arp and /proc/net/route, flock, the UDP sweep:
#                       the Windows platform has test_winplatform instead
#   test_autostart      the XDG autostart entry (desktop-file-validate); the
#                       Run key in the registry is tested in test_winplatform
# Every other test runs under Wine, the KEYRING ones against the Credential
# Manager of the run's own Wine prefix (no keyring sandbox is needed there).
set(WW_LINUX_ONLY_TESTS
    test_linuxplatform
    test_autostart)
