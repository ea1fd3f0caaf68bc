Option Explicit
D(3), bO