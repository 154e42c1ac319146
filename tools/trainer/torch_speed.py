#!/usr/bin/python3
"""Training speed of the same network in Debian's python3-torch, on the same data, for the
choice between it and vendrake-trainer (docs/nnue.md). Usage: torch_speed.py DATA [THREADS [BATCHES]]"""
import sys, time
import numpy as np
import torch

H, BATCH = 256, 16384
path = sys.argv[1]
threads = int(sys.argv[2]) if len(sys.argv) > 2 else 6
batches = int(sys.argv[3]) if len(sys.argv) > 3 else 30
torch.set_num_threads(threads)

raw = np.fromfile(path, dtype=np.uint8, count=32 * BATCH * batches).reshape(-1, 32)
occ = raw[:, 0:8].copy().view(np.uint64)[:, 0]
nibbles = np.stack([raw[:, 8:24] & 15, raw[:, 8:24] >> 4], axis=2).reshape(-1, 32).astype(np.int64)
score = raw[:, 24:26].copy().view(np.int16)[:, 0].astype(np.float32)
result = raw[:, 26].astype(np.float32) / 2
side = raw[:, 27].astype(np.int64)

# Feature lists as the engine forms them, padded with an unused index 768.
squares = np.zeros((len(raw), 32), dtype=np.int64)
count = np.zeros(len(raw), dtype=np.int64)
for bit in range(64):
    has = (occ >> np.uint64(bit)) & np.uint64(1) == 1
    idx = np.where(has)[0]
    squares[idx, count[idx]] = bit
    count[idx] += 1
valid = np.arange(32)[None, :] < count[:, None]
colour, ptype = nibbles >> 3, nibbles & 7
def features(persp):
    own = colour == persp[:, None]
    sq = np.where(persp[:, None] == 0, squares, squares ^ 56)
    f = np.where(own, 0, 384) + (ptype - 1) * 64 + sq
    return np.where(valid, f, 768)
stm, nstm = torch.tensor(features(side)), torch.tensor(features(1 - side))
target = torch.tensor(0.7 / (1 + np.exp(-score / 400)) + 0.3 * result)

class Net(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.ft = torch.nn.EmbeddingBag(769, H, mode="sum", padding_idx=768)
        self.bias = torch.nn.Parameter(torch.zeros(H))
        self.out = torch.nn.Linear(2 * H, 1)
    def forward(self, a, b):
        x = torch.cat([self.ft(a) + self.bias, self.ft(b) + self.bias], dim=1)
        return self.out(torch.clamp(x, 0, 1) ** 2)

net = Net()
opt = torch.optim.Adam(net.parameters(), lr=0.001)
start = None
for i in range(batches):
    if i == 3:
        start = time.time()
    s = slice(i * BATCH, (i + 1) * BATCH)
    pred = torch.sigmoid(net(stm[s], nstm[s]).squeeze(1))
    loss = ((pred - target[s]) ** 2).mean()
    opt.zero_grad()
    loss.backward()
    opt.step()
seconds = time.time() - start
print(f"torch {torch.__version__}, {threads} threads: {(batches - 3) * BATCH / seconds:.0f} positions/s")
