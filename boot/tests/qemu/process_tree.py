"""The processes a test started, read from /proc."""
import os


def descendants(pid):
    """Every process below pid: its children, theirs, and so on."""
    children = []
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as f:
            children += [int(child) for child in f.read().split()]
    return children + [grandchild for child in children for grandchild in descendants(child)]
