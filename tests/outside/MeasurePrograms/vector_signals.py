"""What the vector generators here share: the splitmix64 noise the tests make."""
import numpy as np

MASK = (1 << 64) - 1


def splitmix64(seed, n):
    """n uniform values in [-0.5, 0.5) from splitmix64 (as the tests make them)."""
    out = np.empty(n)
    state = seed & MASK
    for i in range(n):
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        z = z ^ (z >> 31)
        out[i] = (z >> 11) * 2.0 ** -53 - 0.5
    return out
