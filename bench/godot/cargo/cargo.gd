# The cargo run of bench/physics/cargo_run_scene.h (BM_CargoBalls) built in Godot 3: a kinematic
# trunk (floor and four walls, one body) driven back and forth along a road at 6 units a second,
# balls riding in it, over a level of static pieces: ground tiles, obstacles beside the road and
# diamonds (areas) every 1.5 units, a finish area at z = 30. Each physics step moves the trunk and
# casts two rays down from it, as the game's car does.
#
#   godot3 --path bench/godot/cargo -s cargo.gd --fixed-fps 50 --disable-render-loop \
#       --audio-driver Dummy -- balls=13 level=900 steps=1800 [settle=100] [jitter=SEED] [probe=1]
#
# Prints one line of JSON: the main thread's CPU time over the measured steps (from the kernel's
# schedstat, so that other work on the core does not count), their wall time, and what the run
# did, for comparing with the game's own run (build/bench/cargo_run): the balls in the trunk every
# 300 steps and at the end, their speed relative to it, and with probe=1 the contacts by the
# balls' places every 300 steps and the shape contacts and area entries that began. The jitter
# seed moves the balls' starts by under a millimetre (0: the benchmark's grid).
extends SceneTree

const STEP = 0.02
const STATIC_LAYER = 2
const MOVING_LAYER = 1
const AREA_LAYER = 4
# Balls still in the trunk are counted every this many steps.
const CHECK_EVERY = 300

var balls = 13
var level_objects = 900
var steps = 1500
var settle = 100
var probe = false
var jitter_seed = 0

var frame = 0
var trunk = null
var side = 0.0
var position = Vector3(0.0, 0.6, 2.0)
var speed = 6.0
var ball_bodies = []
var material = null
var start_cpu_ns = 0
var start_usec = 0
var ray_hits = 0
var contacts_begun = 0
var areas_entered = 0
var in_trunk_by_step = []
var touching_by_step = []


func _initialize():
	for argument in OS.get_cmdline_args():
		var pair = argument.split("=")
		if pair.size() != 2:
			continue
		match pair[0]:
			"balls":
				balls = int(pair[1])
			"level":
				level_objects = int(pair[1])
			"steps":
				steps = int(pair[1])
			"settle":
				settle = int(pair[1])
			"jitter":
				jitter_seed = int(pair[1])
			"probe":
				probe = pair[1] == "1"
	# The game's colliders all have friction 0.6 and Bullet multiplies the two of a contact: 0.36
	# between any two. Godot takes the lower of the two instead (a box slid on a floor, both at
	# 0.6, stops as at 0.62; both at 0.36, as at 0.37; the game's box as at 0.37), so 0.36 here.
	material = PhysicsMaterial.new()
	material.friction = 0.36
	material.bounce = 0.0
	build_level()
	build_trunk()
	build_balls()


func box_shape(size):
	var shape = BoxShape.new()
	shape.extents = size * 0.5
	return shape


func sphere_shape(radius):
	var shape = SphereShape.new()
	shape.radius = radius
	return shape


func add_shape(body, shape, local_position):
	var node = CollisionShape.new()
	node.shape = shape
	node.translation = local_position
	body.add_child(node)


func add_static(shape, at):
	var body = StaticBody.new()
	body.collision_layer = STATIC_LAYER
	body.collision_mask = 0
	body.physics_material_override = material
	body.translation = at
	add_shape(body, shape, Vector3())
	root.add_child(body)


func add_area(shape, at):
	var area = Area.new()
	area.collision_layer = AREA_LAYER
	area.collision_mask = MOVING_LAYER
	area.monitorable = false
	area.translation = at
	add_shape(area, shape, Vector3())
	if probe:
		area.connect("body_shape_entered", self, "_on_area_entered")
	root.add_child(area)


func build_level():
	# A third ground tiles, a third obstacles beside the road, a third diamonds.
	for i in range(level_objects):
		var row = i / 3
		var z = float(row) * 1.5
		match i % 3:
			0:
				add_static(box_shape(Vector3(8.0, 1.0, 1.5)), Vector3(0.0, -0.5, z))
			1:
				var x = -6.0 if row % 2 == 0 else 6.0
				add_static(box_shape(Vector3(1.0, 1.0, 1.0)), Vector3(x, 0.5, z))
			_:
				add_area(sphere_shape(0.3), Vector3(0.0, 1.0, z))
	add_area(box_shape(Vector3(8.0, 2.0, 1.0)), Vector3(0.0, 1.0, 30.0))


func build_trunk():
	# Wide enough for the balls to lie in a few layers.
	side = ceil(sqrt(float(balls) / 2.0)) * 0.45 + 0.2
	# A rigid body in kinematic mode: the server's kinematic body, with a material (a
	# KinematicBody node has none).
	trunk = RigidBody.new()
	trunk.mode = RigidBody.MODE_KINEMATIC
	trunk.collision_layer = MOVING_LAYER
	trunk.collision_mask = MOVING_LAYER
	trunk.physics_material_override = material
	add_shape(trunk, box_shape(Vector3(side, 0.1, side)), Vector3())
	add_shape(trunk, box_shape(Vector3(0.1, 1.2, side)), Vector3(-side * 0.5, 0.6, 0.0))
	add_shape(trunk, box_shape(Vector3(0.1, 1.2, side)), Vector3(side * 0.5, 0.6, 0.0))
	add_shape(trunk, box_shape(Vector3(side, 1.2, 0.1)), Vector3(0.0, 0.6, -side * 0.5))
	add_shape(trunk, box_shape(Vector3(side, 1.2, 0.1)), Vector3(0.0, 0.6, side * 0.5))
	root.add_child(trunk)
	# A kinematic body takes its pose once it is in the tree.
	trunk.global_transform = Transform(Basis(), position)


func build_balls():
	var per_row = max(1, int(side / 0.45) - 1)
	var shape = sphere_shape(0.2)
	for i in range(balls):
		var ball = RigidBody.new()
		ball.collision_layer = MOVING_LAYER
		ball.collision_mask = MOVING_LAYER | STATIC_LAYER
		ball.mass = 0.1
		ball.physics_material_override = material
		var x = (float(i % per_row) - float(per_row - 1) * 0.5) * 0.42
		var z = (float((i / per_row) % per_row) - float(per_row - 1) * 0.5) * 0.42
		var y = 0.3 + 0.42 * float(i / (per_row * per_row))
		var shift = Vector3(jitter(i, 0), jitter(i, 1), jitter(i, 2))
		ball.translation = Vector3(x, 0.6 + y, 2.0 + z) + shift
		add_shape(ball, shape, Vector3())
		if probe:
			ball.contact_monitor = true
			ball.contacts_reported = 16
			ball.connect("body_shape_entered", self, "_on_contact_begun")
		root.add_child(ball)
		ball_bodies.append(ball)


# With seed 0 the balls start on the grid; another seed moves each ball by up to a millimetre on
# each axis, the same as the game's driver does.
func jitter(ball, axis):
	if jitter_seed == 0:
		return 0.0
	var h = (ball + 1) * 2654435761 + (axis + 1) * 40503 + jitter_seed * 97
	return float(h % 2001 - 1000) * 1e-6


func _on_contact_begun(_id, _body, _body_shape, _local_shape):
	contacts_begun += 1


func _on_area_entered(_id, _body, _body_shape, _area_shape):
	areas_entered += 1


# The CPU time this thread has run, in nanoseconds.
func thread_cpu_ns():
	# The kernel brings a thread's run time up to date when it leaves the CPU: a short sleep
	# first makes the figure exact instead of stale by up to a scheduler tick.
	OS.delay_usec(1)
	var file = File.new()
	if file.open("/proc/thread-self/schedstat", File.READ) != OK:
		return 0
	var line = file.get_line()
	file.close()
	return int(line.split(" ")[0])


# Called once before each physics step.
func _iteration(_delta):
	if frame == settle:
		start_cpu_ns = thread_cpu_ns()
		start_usec = OS.get_ticks_usec()
	if frame == settle + steps:
		var cpu_ns = thread_cpu_ns() - start_cpu_ns
		var wall_us = OS.get_ticks_usec() - start_usec
		report(cpu_ns, wall_us)
		quit()
		frame += 1
		return false
	if frame >= settle:
		if (frame - settle) % CHECK_EVERY == 0:
			in_trunk_by_step.append(balls_in_trunk())
			if probe:
				touching_by_step.append(touching())
		move_trunk()
	frame += 1
	return false


# Back and forth over the first 40 units of the road.
func move_trunk():
	if position.z > 40.0:
		speed = -6.0
	if position.z < 4.0:
		speed = 6.0
	position.z += speed * STEP
	trunk.global_transform = Transform(Basis(), position)
	var space = root.get_world().direct_space_state
	for dx in [-0.5, 0.5]:
		var from = position + Vector3(dx, 0.0, 0.0)
		if not space.intersect_ray(from, from + Vector3(0.0, -3.0, 0.0)).empty():
			ray_hits += 1


func in_trunk(ball):
	var local = ball.translation - position
	return abs(local.x) < side * 0.5 and abs(local.z) < side * 0.5 and local.y > 0.0 and local.y < 2.0


func balls_in_trunk():
	var inside = 0
	for ball in ball_bodies:
		if in_trunk(ball):
			inside += 1
	return inside


# Contacts by the balls' places alone, the same count as the game's driver: pairs of balls within
# a centimetre of touching, and balls lying on the trunk's floor.
func touching():
	var count = 0
	for i in range(ball_bodies.size()):
		var a = ball_bodies[i].translation
		for j in range(i + 1, ball_bodies.size()):
			if a.distance_to(ball_bodies[j].translation) < 0.41:
				count += 1
		if in_trunk(ball_bodies[i]) and a.y - position.y < 0.26:
			count += 1
	return count


func report(cpu_ns, wall_us):
	var inside = 0
	var relative_speed = 0.0
	var trunk_velocity = Vector3(0.0, 0.0, speed)
	for ball in ball_bodies:
		if in_trunk(ball):
			inside += 1
			relative_speed += (ball.linear_velocity - trunk_velocity).length()
	var result = {
		"engine": "godot",
		"balls": balls,
		"level_objects": level_objects,
		"steps": steps,
		"cpu_us_per_step": float(cpu_ns) / 1000.0 / float(steps),
		"wall_us_per_step": float(wall_us) / float(steps),
		"balls_in_trunk": inside,
		"in_trunk_by_step": in_trunk_by_step,
		"relative_speed_in_trunk": relative_speed / max(1, inside),
		"ray_hits": ray_hits,
	}
	if probe:
		result["touching_by_step"] = touching_by_step
		result["contacts_begun"] = contacts_begun
		result["areas_entered"] = areas_entered
	print(to_json(result))
