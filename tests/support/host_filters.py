"""Packet filters of the client's own, as a user's system or a firewall manager keeps them, for
the firewall-detection tests; the tunnel's traffic passes as replies to what the client sent."""

# An input chain of another table that drops what it does not accept.
HOST_FILTER = """
table inet vaxo_lab_host {
  chain input { type filter hook input priority filter; policy drop; ct state established,related accept;
                iif "lo" accept; }
}
"""

# A table in the shape firewalld keeps: accepted by policy, rejected by its last rule.
FIREWALLD_LIKE = """
table inet firewalld {
  chain filter_INPUT {
    type filter hook input priority filter + 10; policy accept;
    ct state established,related accept; iif "lo" accept; jump filter_INPUT_ZONES;
    reject with icmpx admin-prohibited;
  }
  chain filter_INPUT_ZONES { }
}
"""
